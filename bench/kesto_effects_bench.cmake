target_link_libraries(${name} PRIVATE player scene video foundation)
