ulx_add_fuzzer(image_jpg SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/image_jpg.cpp LIBS video)
