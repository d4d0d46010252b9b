find_package(OpenGL REQUIRED)
target_link_libraries(${name} PRIVATE player_vr platform_vr_sim platform_vr platform_modules player video_opengl scene_device
                      platform_window OpenGL::GL)
