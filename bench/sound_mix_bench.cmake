# Software mixing and resampling beside SDL_mixer (through SDL's disk
# driver, running free), libsamplerate and the speexdsp resampler.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
pkg_check_modules(BENCH_SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
pkg_check_modules(BENCH_SDL_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
target_link_libraries(${name} PRIVATE sound PkgConfig::BENCH_SAMPLERATE PkgConfig::BENCH_SPEEXDSP
  PkgConfig::BENCH_SDL_MIXER)
target_compile_definitions(${name} PRIVATE ULX_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
