# The DirectSound stand-in's mixer beside SDL_mixer (SDL's disk driver,
# running free) and the software engine's mixBlock.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_SDL_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
target_link_libraries(${name} PRIVATE platform_dsound platform_audio platform_modules sound
  PkgConfig::BENCH_SDL_MIXER)
target_compile_definitions(${name} PRIVATE ULX_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
