# The build tool that compresses a folder of page files into a C++ perfect-hash table. It always
# runs on the build machine: a cross build builds it with the machine's own compiler
# (cmake/host_tools).
function(tovra_add_embed_pages_tool source_dir)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TOVRA_BROTLI_ENCODER REQUIRED IMPORTED_TARGET libbrotlienc)
  add_executable(tovra_embed_pages ${source_dir}/src/framework/gtk/embed_pages/embed_pages.cpp)
  target_include_directories(tovra_embed_pages PRIVATE ${source_dir}/src)
  target_link_libraries(tovra_embed_pages PRIVATE nlohmann_json::nlohmann_json
                        PkgConfig::TOVRA_BROTLI_ENCODER)
endfunction()
