ulx_add_fuzzer(mesh_md3 SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/mesh_md3.cpp LIBS scene_loaders scene)
