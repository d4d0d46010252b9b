ulx_add_fuzzer(mesh_obj SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/mesh_obj.cpp LIBS scene_loaders scene)
ulx_add_fuzzer(mesh_mtl SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/mesh_mtl.cpp LIBS scene_loaders scene)
