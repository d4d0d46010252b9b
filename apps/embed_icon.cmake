# Writes OUTPUT, a C++ source holding the bytes of the icon file INPUT as
# the programs' "MAINICON" (see MainIcon.h).
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line.
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Made by apps/embed_icon.cmake from apps/qbxplay.ico; do not edit.\n"
"#include \"apps/MainIcon.h\"\n\n"
"const ulx::u8 mainIconFile[] = {\n    ${bytes}\n};\n"
"const size_t mainIconFileSize = ${size};\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
