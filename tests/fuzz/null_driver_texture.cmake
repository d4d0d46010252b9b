ulx_add_fuzzer(null_driver_texture SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/null_driver_texture.cpp LIBS video)
