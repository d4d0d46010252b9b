ulx_add_fuzzer(kesto_node_record SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/kesto_node_record.cpp LIBS player foundation)
