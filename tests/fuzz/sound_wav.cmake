# Seeds: the short WAV files of tests/fixtures/sound/make.sh.
ulx_add_fuzzer(sound_wav SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/sound_wav.cpp LIBS sound)
