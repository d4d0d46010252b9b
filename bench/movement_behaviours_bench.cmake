target_link_libraries(${name} PRIVATE player foundation)
