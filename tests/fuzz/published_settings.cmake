ulx_add_fuzzer(published_settings SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/published_settings.cpp LIBS player platform_process foundation)
