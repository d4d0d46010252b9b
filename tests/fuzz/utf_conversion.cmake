ulx_add_fuzzer(utf_conversion SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/utf_conversion.cpp LIBS foundation)
