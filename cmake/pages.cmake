# The pages, built and compressed into the program; the application context carries them, whatever
# the desktop backend. The embedder is a build tool: a cross build builds it for the build machine.
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(tovra_host_tools_dir ${CMAKE_CURRENT_BINARY_DIR}/host_tools)
  set(TOVRA_EMBED_PAGES ${tovra_host_tools_dir}/tovra_embed_pages)
  ExternalProject_Add(tovra_host_tools
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/cmake/host_tools
    BINARY_DIR ${tovra_host_tools_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRA_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${TOVRA_EMBED_PAGES})
  set(tovra_embed_pages_depends tovra_host_tools ${TOVRA_EMBED_PAGES})
else()
  include(cmake/embed_pages_tool.cmake)
  tovra_add_embed_pages_tool(${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(tovra_embed_pages PRIVATE tovra_warnings)
  set(TOVRA_EMBED_PAGES tovra_embed_pages)
  set(tovra_embed_pages_depends tovra_embed_pages)
endif()

# tovra_embed_pages_for(<output.cpp> <folder> <namespace> <function> <header> DEPENDS ...)
function(tovra_embed_pages_for output folder namespace function header)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${TOVRA_EMBED_PAGES} ${folder} ${output} ${namespace} ${function} ${header}
    DEPENDS ${tovra_embed_pages_depends} ${ARGN}
    COMMENT "Embedding ${folder}"
    VERBATIM)
endfunction()

# The page build runs here, into the build folder, whenever a page source changes; a build for
# another system may take the pages another build made (TOVRA_WEBUI_DIR) as they stand.
set(TOVRA_WEBUI_DIR "" CACHE PATH "A finished page build to embed instead of building the pages")
if(TOVRA_WEBUI_DIR)
  set(tovra_webui_dir ${TOVRA_WEBUI_DIR})
  set(tovra_webui_stamp ${TOVRA_WEBUI_DIR}/index.html)
else()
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
endif()

set(tovra_pages_source ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_pages.cpp)
tovra_embed_pages_for(${tovra_pages_source} ${tovra_webui_dir} tovra::shell embedded_pages
                      shell/app_context.hpp ${tovra_webui_stamp})
add_library(tovra_pages STATIC ${tovra_pages_source})
target_link_libraries(tovra_pages PUBLIC tovra_framework)
target_link_libraries(tovra_shell PUBLIC tovra_pages)

