ulx_add_fuzzer(attributes_xml SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/attributes_xml.cpp LIBS foundation)
