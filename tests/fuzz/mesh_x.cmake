ulx_add_fuzzer(mesh_x SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/mesh_x.cpp LIBS scene_loaders scene)
