find_package(PNG REQUIRED)
target_link_libraries(${name} PRIVATE player foundation PNG::PNG)
