# Writes OUTPUT, a C++ source that defines the bytes of INPUT as a span-returning function
# NAME in NAMESPACE, with the declaration in HEADER.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\nnamespace {\nconstexpr std::uint8_t kBytes[] = {\n${bytes}};\n}  // namespace\n\nstd::span<const std::uint8_t> ${NAME}() { return kBytes; }\n\n}  // namespace ${NAMESPACE}\n")
