ulx_add_fuzzer(parse_float SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/parse_float.cpp LIBS foundation)
