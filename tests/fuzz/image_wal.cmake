ulx_add_fuzzer(image_wal SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/image_wal.cpp LIBS video)
