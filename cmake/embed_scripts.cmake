# Writes OUTPUT_HEADER and OUTPUT_SOURCE: every file in DIR becomes a function in
# tovra::scripts that answers the file's exact text ("startup_list.ps1" -> startup_list_ps1()).
file(GLOB inputs LIST_DIRECTORIES false ${DIR}/*)
list(SORT inputs)
set(declarations "")
set(definitions "")
foreach(input ${inputs})
  get_filename_component(file_name ${input} NAME)
  string(MAKE_C_IDENTIFIER ${file_name} function)
  file(READ ${input} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND declarations "// ${file_name}\nstd::string_view ${function}();\n")
  # A trailing NUL keeps an empty file's array legal; it is not part of the text.
  string(APPEND definitions "namespace {\nconstexpr unsigned char k_${function}[] = {\n${bytes}0x00};\n}  // namespace\n"
         "std::string_view ${function}() {\n  return {reinterpret_cast<const char*>(k_${function}), sizeof k_${function} - 1};\n}\n\n")
endforeach()
set(header "// Generated from ${DIR}; do not edit.\n#pragma once\n#include <string_view>\n\nnamespace tovra::scripts {\n\n${declarations}\n}  // namespace tovra::scripts\n")
set(source "// Generated from ${DIR}; do not edit.\n#include \"scripts/embedded_scripts.hpp\"\n\nnamespace tovra::scripts {\n\n${definitions}}  // namespace tovra::scripts\n")
file(WRITE ${OUTPUT_HEADER} "${header}")
file(WRITE ${OUTPUT_SOURCE} "${source}")
