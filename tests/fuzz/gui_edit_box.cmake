ulx_add_fuzzer(gui_edit_box SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/gui_edit_box.cpp LIBS gui video foundation)
