ulx_add_fuzzer(terrain_raw SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/terrain_raw.cpp LIBS scene_nodes scene)
