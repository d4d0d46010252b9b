# The DirectSound 8 driver's stream ring beside a raw vorbisfile loop, and
# its buffered sounds beside the software engine's mixBlock. The Ogg is
# written by ffmpeg on the first run.
target_link_libraries(${name} PRIVATE sound platform_dsound platform_audio platform_modules)
target_compile_definitions(${name} PRIVATE ULX_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
