ulx_add_fuzzer(kesto_stream SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/kesto_stream.cpp LIBS player foundation)
