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
