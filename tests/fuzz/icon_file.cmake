ulx_add_fuzzer(icon_file SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/icon_file.cpp LIBS platform_window)
