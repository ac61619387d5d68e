# The desktop backend: GTK3 + WebKitGTK 4.1 windows serving the embedded pages (cmake/pages.cmake),
# tray (ayatana-appindicator), notifications (libnotify). The program links it; tests and
# tovra-cli keep the headless backend, except the desktop tests below.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TOVRA_GTK REQUIRED IMPORTED_TARGET
  gtk+-3.0 webkit2gtk-4.1 ayatana-appindicator3-0.1 libnotify)
pkg_check_modules(TOVRA_BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
# The framework unpacks the page files it serves.
target_link_libraries(tovra_framework PRIVATE PkgConfig::TOVRA_BROTLI)

file(GLOB tovra_gtk_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/framework/gtk/*.cpp)
add_library(tovra_backend_gtk STATIC ${tovra_gtk_sources})
target_link_libraries(tovra_backend_gtk PUBLIC tovra_framework tovra_platform PkgConfig::TOVRA_GTK
                      PRIVATE tovra_warnings PkgConfig::TOVRA_BROTLI)
set(TOVRA_DESKTOP_BACKEND tovra_backend_gtk)

# Desktop tests: the real backend under a display (tools/test runs ctest under xvfb-run).
if(TOVRA_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  set(tovra_test_pages_source ${CMAKE_CURRENT_BINARY_DIR}/generated/desktop_test_pages.cpp)
  file(GLOB_RECURSE tovra_test_pages CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/desktop/pages/*)
  tovra_embed_pages_for(${tovra_test_pages_source} ${CMAKE_CURRENT_SOURCE_DIR}/tests/desktop/pages
                        tovra::desktop_test test_pages desktop/test_pages.hpp ${tovra_test_pages})
  file(GLOB tovra_desktop_test_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/desktop/*.cpp)
  add_executable(tovra_desktop_tests ${tovra_desktop_test_sources} ${tovra_test_pages_source})
  target_include_directories(tovra_desktop_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  # Xlib: the popup test tells the bare X server of the tests about a panel; its test extension
  # moves the pointer for a real drag and drop.
  pkg_check_modules(TOVRA_X11 REQUIRED IMPORTED_TARGET x11 xtst)
  target_link_libraries(tovra_desktop_tests PRIVATE tovra_warnings tovra_test_support tovra_shell
                        tovra_backend_gtk PkgConfig::TOVRA_BROTLI GTest::gtest GTest::gmock
                        PkgConfig::TOVRA_X11)
  gtest_discover_tests(tovra_desktop_tests PROPERTIES LABELS desktop TIMEOUT 120
                       DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endif()
