ulx_add_fuzzer(gui_font_xml SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/gui_font_xml.cpp LIBS gui video foundation)
