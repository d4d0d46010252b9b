find_package(OpenGL REQUIRED)
target_link_libraries(${name} PRIVATE video_d3d9 platform_d3d9_standin platform_modules video_opengl platform_window
                      video foundation OpenGL::GL)
