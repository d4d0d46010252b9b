ulx_add_fuzzer(image_tga SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/image_tga.cpp LIBS video)
