ulx_add_fuzzer(image_bmp SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/image_bmp.cpp LIBS video)
