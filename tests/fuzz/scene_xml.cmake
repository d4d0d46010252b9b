ulx_add_fuzzer(scene_xml SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/scene_xml.cpp LIBS scene)
