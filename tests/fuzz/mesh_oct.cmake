ulx_add_fuzzer(mesh_oct SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/mesh_oct.cpp LIBS scene_loaders scene)
