find_package(OpenGL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
target_link_libraries(${name} PRIVATE video_dshow platform_media platform_audio video_opengl platform_window video
  foundation OpenGL::GL PkgConfig::BENCH_FFMPEG)
