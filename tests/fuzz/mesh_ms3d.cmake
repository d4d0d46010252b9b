ulx_add_fuzzer(mesh_ms3d SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/mesh_ms3d.cpp LIBS scene_loaders scene)
