ulx_add_fuzzer(image_pcx SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/image_pcx.cpp LIBS video)
