ulx_add_fuzzer(image_psd SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/image_psd.cpp LIBS video)
