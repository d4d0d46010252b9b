target_link_libraries(${name} PRIVATE scene_nodes scene video foundation)
