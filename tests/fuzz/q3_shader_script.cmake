ulx_add_fuzzer(q3_shader_script SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/q3_shader_script.cpp LIBS scene_loaders scene)
