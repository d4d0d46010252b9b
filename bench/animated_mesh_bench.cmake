target_link_libraries(${name} PRIVATE scene_nodes scene_loaders scene video foundation)
