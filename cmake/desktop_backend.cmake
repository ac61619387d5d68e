# The desktop backend: GTK3 + WebKitGTK 4.1 windows, the page build compressed into the program,
# tray (ayatana-appindicator), notifications (libnotify). The program links it; tests and
# tovra-cli keep the headless backend, except the desktop tests below.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TOVRA_GTK REQUIRED IMPORTED_TARGET
  gtk+-3.0 webkit2gtk-4.1 ayatana-appindicator3-0.1 libnotify)
pkg_check_modules(TOVRA_BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

# Build tool: compresses a folder of page files into a C++ perfect-hash table.
add_executable(tovra_embed_pages src/framework/gtk/embed_pages/embed_pages.cpp)
target_include_directories(tovra_embed_pages PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(tovra_embed_pages PRIVATE tovra_warnings nlohmann_json::nlohmann_json
                      PkgConfig::TOVRA_BROTLI)

# tovra_embed_pages_for(<output.cpp> <folder> <namespace> <function> <header> DEPENDS ...)
function(tovra_embed_pages_for output folder namespace function header)
  add_custom_command(
    OUTPUT ${output}
    COMMAND tovra_embed_pages ${folder} ${output} ${namespace} ${function} ${header}
    DEPENDS tovra_embed_pages ${ARGN}
    COMMENT "Embedding ${folder}"
    VERBATIM)
endfunction()

# The page build runs here, into the build folder, whenever a page source changes.
find_program(TOVRA_NPM npm REQUIRED)
set(tovra_webui_dir ${CMAKE_CURRENT_BINARY_DIR}/webui)
set(tovra_webui_stamp ${CMAKE_CURRENT_BINARY_DIR}/webui.stamp)
file(GLOB_RECURSE tovra_web_inputs CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/web/src/* ${CMAKE_CURRENT_SOURCE_DIR}/web/public/*)
list(APPEND tovra_web_inputs
     ${CMAKE_CURRENT_SOURCE_DIR}/web/index.html ${CMAKE_CURRENT_SOURCE_DIR}/web/popup.html
     ${CMAKE_CURRENT_SOURCE_DIR}/web/vite.config.ts ${CMAKE_CURRENT_SOURCE_DIR}/web/package.json
     ${CMAKE_CURRENT_SOURCE_DIR}/web/package-lock.json)
add_custom_command(
  OUTPUT ${tovra_webui_stamp}
  COMMAND ${TOVRA_NPM} run build --silent -- --outDir ${tovra_webui_dir} --emptyOutDir
  COMMAND ${CMAKE_COMMAND} -E touch ${tovra_webui_stamp}
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/web
  DEPENDS ${tovra_web_inputs}
  COMMENT "Building the pages"
  VERBATIM)

set(tovra_pages_source ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_pages.cpp)
tovra_embed_pages_for(${tovra_pages_source} ${tovra_webui_dir} tovra::shell embedded_pages
                      shell/app_context.hpp ${tovra_webui_stamp})
# The application context carries the pages, so they go with the shell, whatever the backend.
add_library(tovra_pages STATIC ${tovra_pages_source})
target_link_libraries(tovra_pages PUBLIC tovra_framework)
target_link_libraries(tovra_shell PUBLIC tovra_pages)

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
