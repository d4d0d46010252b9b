ulx_add_fuzzer(mesh_bsp SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/mesh_bsp.cpp LIBS scene_loaders scene)
