target_link_libraries(${name} PRIVATE scene video foundation)
