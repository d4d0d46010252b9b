# Seeds: a few of the WAV, Ogg and module seeds of the stream targets.
# Module reads go through a child process (see sound_module.cmake), and
# the libraries' own leaks on refused files are suppressed the same way.
ulx_add_fuzzer(sound_engine SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/sound_engine.cpp SECONDS 20 LIBS sound)
foreach(t fuzz.sound_engine replay.sound_engine)
  if(TEST ${t})
    set_tests_properties(${t} PROPERTIES ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/sound_libraries.supp;ASAN_OPTIONS=abort_on_error=1:allocator_may_return_null=1:max_allocation_size_mb=1024"
      TIMEOUT 180)
  endif()
endforeach()
