ulx_add_fuzzer(registry_key_file SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/registry_key_file.cpp LIBS platform_registry foundation)
