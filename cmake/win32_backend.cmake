# The Windows desktop backend: Win32 windows, WebView2 and the notification-area icon, serving the
# embedded pages (cmake/pages.cmake). The program links it; tests and tovra-cli keep the headless
# backend, except the Win32 desktop tests below.
find_library(TOVRA_BROTLI_DECODER NAMES brotlidec-static brotlidec REQUIRED)
find_library(TOVRA_BROTLI_COMMON NAMES brotlicommon-static brotlicommon REQUIRED)
find_path(TOVRA_BROTLI_INCLUDE_DIR brotli/decode.h REQUIRED)
# The framework unpacks the page files it serves.
target_include_directories(tovra_framework SYSTEM PRIVATE ${TOVRA_BROTLI_INCLUDE_DIR})
target_link_libraries(tovra_framework PRIVATE ${TOVRA_BROTLI_DECODER} ${TOVRA_BROTLI_COMMON})
file(GLOB tovra_win32_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/framework/win32/*.cpp)
add_library(tovra_backend_win32 STATIC ${tovra_win32_sources})
target_link_libraries(tovra_backend_win32 PUBLIC tovra_framework tovra_platform
                      user32 gdi32 shell32 ole32 uuid dwmapi shcore advapi32 shlwapi
                      PRIVATE tovra_warnings)
set(TOVRA_DESKTOP_BACKEND tovra_backend_win32)

# The program's resources: the icon set rendered at build time (icon.ico), the version of the
# application context, and the manifest. Every program linking the backend gets them, so the tray
# icon comes from the program's own resources.
enable_language(RC)
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/app_context.cpp tovra_version_line
     REGEX "context\\.version = \"[0-9]+\\.[0-9]+\\.[0-9]+\";")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" TOVRA_APP_VERSION "${tovra_version_line}")
if(NOT TOVRA_APP_VERSION)
  message(FATAL_ERROR "no version found in src/shell/app_context.cpp")
endif()
string(REPLACE "." "," TOVRA_VERSION_COMMAS "${TOVRA_APP_VERSION},0")
set(TOVRA_ICON_FILE ${tovra_icons_dir}/icon.ico)
set(TOVRA_MANIFEST_FILE ${CMAKE_CURRENT_SOURCE_DIR}/src/framework/win32/tovra.manifest)
set(tovra_rc_file ${CMAKE_CURRENT_BINARY_DIR}/generated/tovra.rc)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/src/framework/win32/tovra.rc.in ${tovra_rc_file} @ONLY)
add_custom_target(tovra_win32_icon DEPENDS ${TOVRA_ICON_FILE})
add_library(tovra_win32_resources OBJECT ${tovra_rc_file})
target_include_directories(tovra_win32_resources PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
set_source_files_properties(${tovra_rc_file} PROPERTIES
  OBJECT_DEPENDS "${TOVRA_ICON_FILE};${TOVRA_MANIFEST_FILE}")
add_dependencies(tovra_win32_resources tovra_win32_icon)
# Objects of a static library would be left out by the linker: nothing refers to them.
target_sources(tovra_backend_win32 INTERFACE $<TARGET_OBJECTS:tovra_win32_resources>)

# The WebView2 SDK (the Microsoft.Web.WebView2 package restored by tools/build-windows-deps). The
# program loads the runtime through the package's loader, which it takes only from its own folder.
set(TOVRA_WEBVIEW2_SDK "" CACHE PATH "The Microsoft.Web.WebView2 package's folder")
set(tovra_webview2_loader ${TOVRA_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll)
set(tovra_webview2_header ${TOVRA_WEBVIEW2_SDK}/build/native/include/WebView2.h)
if(NOT EXISTS ${tovra_webview2_loader} OR NOT EXISTS ${tovra_webview2_header})
  message(FATAL_ERROR "TOVRA_WEBVIEW2_SDK (\"${TOVRA_WEBVIEW2_SDK}\") is not the WebView2 SDK "
                      "package's folder; tools/build-windows gives it")
endif()
# Its licence asks that its terms go along with it.
add_custom_target(tovra_webview2_loader ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${tovra_webview2_loader} $<TARGET_FILE_DIR:tovra>
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TOVRA_WEBVIEW2_SDK}/LICENSE.txt
          $<TARGET_FILE_DIR:tovra>/WebView2Loader.LICENSE.txt
  BYPRODUCTS ${CMAKE_BINARY_DIR}/WebView2Loader.dll ${CMAKE_BINARY_DIR}/WebView2Loader.LICENSE.txt
  COMMENT "WebView2Loader.dll and its licence next to tovra.exe")

# Win32 desktop tests: the real backend under wine on a virtual display (tools/test-windows).
if(TOVRA_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB tovra_win32_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/win32/*.cpp)
  add_executable(tovra_win32_tests ${tovra_win32_test_sources})
  target_include_directories(tovra_win32_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(tovra_win32_tests PRIVATE tovra_warnings tovra_test_support tovra_shell
                        tovra_backend_win32 version GTest::gtest_main GTest::gmock)
  # The start-to-quit test runs the program itself.
  add_dependencies(tovra_win32_tests tovra)
  # One display, one pointer, one notification area: these tests run alone.
  gtest_discover_tests(tovra_win32_tests PROPERTIES LABELS win32 TIMEOUT 120 RUN_SERIAL TRUE
                       DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)

  # The WebView2 host's own tests: our declarations against the reference and the SDK's header,
  # the runtime-missing road through the real loader (wine has no runtime), and the page host
  # against a stand-in runtime.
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
  # Our declarations are held against the SDK's own header. It includes "EventToken.h", which
  # mingw-w64 spells in lower case.
  set(tovra_webview2_shim ${CMAKE_CURRENT_BINARY_DIR}/generated/webview2_sdk_shim)
  file(WRITE ${tovra_webview2_shim}/EventToken.h "#include <eventtoken.h>\n")
  target_include_directories(tovra_webview2_tests SYSTEM PRIVATE ${tovra_webview2_shim}
                             ${TOVRA_WEBVIEW2_SDK}/build/native/include)
  # The loader beside the test programs is the real one.
  add_dependencies(tovra_webview2_tests tovra_webview2_loader)
  add_dependencies(tovra_win32_tests tovra_webview2_loader)
  add_test(NAME WebView2Loader.IsBesideTheProgram
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:tovra>
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/check_webview2_loader.cmake)
  set_tests_properties(WebView2Loader.IsBesideTheProgram PROPERTIES LABELS win32)
  gtest_discover_tests(tovra_webview2_tests PROPERTIES LABELS win32 DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 60)
endif()
