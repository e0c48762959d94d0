# Writes OUTPUT, a C++ source that defines embedded_page_file(name): the bytes
# of each file of INPUTS by its base name, as arrays of byte values (no text
# escaping, so any byte of the file is kept as it is).
set(body "// Generated from web/page/ by embed_files.cmake; do not edit.\n#include \"web/web_routes.h\"\n\nnamespace {\n")
set(table "")
set(index 0)
foreach(input ${INPUTS})
  get_filename_component(name ${input} NAME)
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const unsigned char file_${index}[] = {${bytes}0};\n")
  string(APPEND table "    if (name == \"${name}\") return {reinterpret_cast<const char*>(file_${index}), ${size}};\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "}  // namespace\n\nstd::string_view embedded_page_file(std::string_view name) {\n${table}    return {};\n}\n")
file(WRITE ${OUTPUT}.new "${body}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
