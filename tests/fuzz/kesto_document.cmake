ulx_add_fuzzer(kesto_document SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/kesto_document.cpp LIBS player foundation)
