target_link_libraries(${name} PRIVATE video_software)
# The OpenGL peers: plain fixed-function GL on a surfaceless EGL context.
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
target_link_libraries(${name} PRIVATE OpenGL::GL OpenGL::EGL)
