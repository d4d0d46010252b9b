ulx_add_fuzzer(mesh_b3d SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/mesh_b3d.cpp LIBS scene_loaders scene)
