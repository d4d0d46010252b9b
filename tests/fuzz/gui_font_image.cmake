ulx_add_fuzzer(gui_font_image SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/gui_font_image.cpp LIBS gui video foundation)
