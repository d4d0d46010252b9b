ulx_add_fuzzer(image_ppm SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/image_ppm.cpp LIBS video)
