find_library(MESHOPT meshoptimizer REQUIRED)
target_link_libraries(${name} PRIVATE scene ${MESHOPT})
