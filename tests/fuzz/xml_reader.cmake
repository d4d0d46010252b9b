ulx_add_fuzzer(xml_reader SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/xml_reader.cpp LIBS foundation)
