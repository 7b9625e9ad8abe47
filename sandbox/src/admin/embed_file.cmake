# Writes a header holding a file's bytes as a char array:
#   cmake -DINPUT=page.js -DOUTPUT=page_page_js.h -DNAME=pagePageJs -P embed_file.cmake
file(READ "${INPUT}" bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
file(WRITE "${OUTPUT}"
  "#pragma once\n// Made from ${INPUT} when the program is built; do not edit.\n"
  "inline constexpr char ${NAME}[] = {${bytes}};\n")
