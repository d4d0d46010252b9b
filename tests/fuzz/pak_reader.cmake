ulx_add_fuzzer(pak_reader SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/pak_reader.cpp LIBS foundation)
