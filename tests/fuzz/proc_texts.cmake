ulx_add_fuzzer(proc_texts SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/proc_texts.cpp LIBS platform_os)
