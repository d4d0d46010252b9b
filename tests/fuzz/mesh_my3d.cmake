ulx_add_fuzzer(mesh_my3d SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/mesh_my3d.cpp LIBS scene_loaders scene)
