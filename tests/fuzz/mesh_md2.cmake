ulx_add_fuzzer(mesh_md2 SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/mesh_md2.cpp LIBS scene_loaders scene)
