# cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P embed_text.cmake
#
# Writes a C++ source that defines `std::string_view qelt::browser::generated::SYMBOL()` with the
# bytes of INPUT, less one trailing line break: the text is exactly what the source file holds, so
# the host and the browser tests that read the file run the same script.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "0a$" "" hex "${hex}")
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n"
"#include <string_view>\n"
"namespace qelt::browser::generated {\n"
"namespace {\n"
"constexpr char bytes[${size} + 1] = {\n${bytes}0};\n"
"}\n"
"std::string_view ${SYMBOL}() { return {bytes, ${size}}; }\n"
"} // namespace qelt::browser::generated\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
