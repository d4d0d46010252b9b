ulx_add_fuzzer(gui_table_menu SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/gui_table_menu.cpp LIBS gui video foundation)
