# The libraries of a Windows build. ICU, pugixml, googletest and brotli are the static builds of
# tools/build-windows-deps (found through CMAKE_FIND_ROOT_PATH); nlohmann-json and standalone Asio
# are header-only, so the build machine's headers serve, copied apart so that no other header of
# the build machine is on the include path. The e-mail post uses WinHTTP, not libcurl.
foreach(header_only nlohmann asio asio.hpp)
  find_path(tovra_host_${header_only}_parent ${header_only} PATHS /usr/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(COPY ${tovra_host_${header_only}_parent}/${header_only}
       DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/header_only)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE
                           ${CMAKE_CURRENT_BINARY_DIR}/header_only)
set(ASIO_INCLUDE_DIR ${CMAKE_CURRENT_BINARY_DIR}/header_only)

# ICU's common library with its stub data: the case mapping the program uses is compiled into the
# common library. Static ICU must be told so at every use.
find_path(TOVRA_ICU_INCLUDE_DIR unicode/ucasemap.h REQUIRED)
find_library(TOVRA_ICU_UC_LIBRARY NAMES sicuuc icuuc REQUIRED)
find_library(TOVRA_ICU_DATA_LIBRARY NAMES sicudt icudt REQUIRED)
add_library(ICU::uc STATIC IMPORTED)
set_target_properties(ICU::uc PROPERTIES
  IMPORTED_LOCATION ${TOVRA_ICU_UC_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${TOVRA_ICU_INCLUDE_DIR}
  INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION
  INTERFACE_LINK_LIBRARIES ${TOVRA_ICU_DATA_LIBRARY})
