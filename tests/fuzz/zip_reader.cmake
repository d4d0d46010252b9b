ulx_add_fuzzer(zip_reader SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/zip_reader.cpp LIBS foundation)
