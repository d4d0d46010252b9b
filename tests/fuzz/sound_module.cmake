# Seeds: the modules of tests/support/sound/TrackerModules.h, written by
#   g++ -std=c++20 -I. tests/fuzz/sound_module_seeds.cpp -o /tmp/seeds && /tmp/seeds tests/fuzz/corpus/sound_module
# DUMB is not instrumented, so a short run finds what there is. DUMB
# allocates what a module's header declares before reading any of it: as on
# the 32-bit target, allocations beyond 1 GB fail (DUMB then refuses the
# file) instead of tripping the fuzzer's malloc limit. DUMB's own leaks are
# suppressed (see sound_libraries.supp). crashes/sound_module keeps what
# DUMB itself does wrong (a division by zero in its resampler, a run
# through that does not end): the stream reads a module in a child process
# first, so these are refused, the endless one after the stream's time limit.
ulx_add_fuzzer(sound_module SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/sound_module.cpp SECONDS 10 LIBS sound)
foreach(t fuzz.sound_module replay.sound_module)
  if(TEST ${t})
    set_tests_properties(${t} PROPERTIES ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/sound_libraries.supp;ASAN_OPTIONS=abort_on_error=1:allocator_may_return_null=1:max_allocation_size_mb=1024"
      TIMEOUT 120)
  endif()
endforeach()
