target_link_libraries(${name} PRIVATE video_software)
