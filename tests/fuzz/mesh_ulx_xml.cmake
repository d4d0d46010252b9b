ulx_add_fuzzer(mesh_ulx_xml SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/mesh_ulx_xml.cpp LIBS scene_loaders scene)
