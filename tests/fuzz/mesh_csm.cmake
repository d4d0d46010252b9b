ulx_add_fuzzer(mesh_csm SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/mesh_csm.cpp LIBS scene_loaders scene)
