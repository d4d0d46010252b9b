# Seeds: the short Ogg files of tests/fixtures/sound/make.sh. vorbisfile is
# not instrumented, so a short run finds what there is; its own leaks are
# suppressed (see sound_libraries.supp).
ulx_add_fuzzer(sound_ogg SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/sound_ogg.cpp SECONDS 10 LIBS sound)
foreach(t fuzz.sound_ogg replay.sound_ogg)
  if(TEST ${t})
    set_tests_properties(${t} PROPERTIES ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/sound_libraries.supp")
  endif()
endforeach()
