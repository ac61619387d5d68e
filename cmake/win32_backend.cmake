# The Windows desktop backend: Win32 windows, WebView2 and the notification-area icon, serving the
# embedded pages (cmake/pages.cmake). The program links it; tests and tovra-cli keep the headless
# backend.
find_library(TOVRA_BROTLI_DECODER NAMES brotlidec-static brotlidec REQUIRED)
find_library(TOVRA_BROTLI_COMMON NAMES brotlicommon-static brotlicommon REQUIRED)
find_path(TOVRA_BROTLI_INCLUDE_DIR brotli/decode.h REQUIRED)
# The framework unpacks the page files it serves.
target_include_directories(tovra_framework SYSTEM PRIVATE ${TOVRA_BROTLI_INCLUDE_DIR})
target_link_libraries(tovra_framework PRIVATE ${TOVRA_BROTLI_DECODER} ${TOVRA_BROTLI_COMMON})
file(GLOB tovra_win32_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/framework/win32/*.cpp)
add_library(tovra_backend_win32 STATIC ${tovra_win32_sources})
target_link_libraries(tovra_backend_win32 PUBLIC tovra_framework tovra_platform
                      PRIVATE tovra_warnings ole32 shlwapi)
set(TOVRA_DESKTOP_BACKEND tovra_backend_win32)

# The WebView2 host's own tests (label win32): our declarations against the reference, and the
# runtime-missing road, which is what wine offers.
if(TOVRA_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB tovra_webview2_test_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/webview2/*.cpp)
  # The desktop tests' small pages, for the page host to serve.
  set(tovra_webview2_pages_source ${CMAKE_CURRENT_BINARY_DIR}/generated/webview2_test_pages.cpp)
  file(GLOB_RECURSE tovra_webview2_pages CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/desktop/pages/*)
  tovra_embed_pages_for(${tovra_webview2_pages_source} ${CMAKE_CURRENT_SOURCE_DIR}/tests/desktop/pages
                        tovra::desktop_test test_pages desktop/test_pages.hpp ${tovra_webview2_pages})
  add_executable(tovra_webview2_tests ${tovra_webview2_test_sources} ${tovra_webview2_pages_source})
  target_include_directories(tovra_webview2_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(tovra_webview2_tests PRIVATE tovra_warnings tovra_test_support
                        tovra_backend_win32 GTest::gtest_main GTest::gmock)
  gtest_discover_tests(tovra_webview2_tests PROPERTIES LABELS win32 DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 60)
endif()
