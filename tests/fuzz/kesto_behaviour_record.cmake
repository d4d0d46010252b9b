ulx_add_fuzzer(kesto_behaviour_record SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/kesto_behaviour_record.cpp LIBS player foundation)
