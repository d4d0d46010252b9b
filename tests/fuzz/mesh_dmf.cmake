ulx_add_fuzzer(mesh_dmf SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/mesh_dmf.cpp LIBS scene_loaders scene)
