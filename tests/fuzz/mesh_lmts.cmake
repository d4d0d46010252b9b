ulx_add_fuzzer(mesh_lmts SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/mesh_lmts.cpp LIBS scene_loaders scene)
