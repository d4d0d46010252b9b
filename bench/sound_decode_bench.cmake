# The sound stream readers beside libsndfile, stb_vorbis, a raw vorbisfile
# loop and raw DUMB rendering. The files come from
# tests/fixtures/sound/make.sh (ffmpeg) and the tracker module generator.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(BENCH_STB REQUIRED IMPORTED_TARGET stb)
target_link_libraries(${name} PRIVATE sound PkgConfig::BENCH_SNDFILE PkgConfig::BENCH_STB)
target_compile_definitions(${name} PRIVATE
  ULX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ULX_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
