find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(${name} PRIVATE video PNG::PNG JPEG::JPEG)
