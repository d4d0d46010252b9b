ulx_add_fuzzer(mesh_stl SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/mesh_stl.cpp LIBS scene_loaders scene)
