ulx_add_fuzzer(script_natives SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/script_natives.cpp LIBS player gui platform_process platform_window platform_dialogs platform_registry)
if(TEST fuzz.script_natives)
  set_tests_properties(fuzz.script_natives PROPERTIES ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/script_natives.supp;SDL_AUDIODRIVER=dummy")
endif()
