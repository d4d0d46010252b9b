ulx_add_fuzzer(mesh_ogre SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/mesh_ogre.cpp LIBS scene_loaders scene)
ulx_add_fuzzer(mesh_ogre_material SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/mesh_ogre_material.cpp LIBS scene_loaders scene)
ulx_add_fuzzer(mesh_ogre_skeleton SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/mesh_ogre_skeleton.cpp LIBS scene_loaders scene)
