find_package(OpenGL REQUIRED)
target_link_libraries(${name} PRIVATE video_opengl platform_window video foundation OpenGL::GL)
