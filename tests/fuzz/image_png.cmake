ulx_add_fuzzer(image_png SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/image_png.cpp LIBS video)
