ulx_add_fuzzer(gui_file SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/gui_file.cpp LIBS gui video foundation)
