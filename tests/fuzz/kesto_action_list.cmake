ulx_add_fuzzer(kesto_action_list SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/kesto_action_list.cpp LIBS player foundation)
