# assimp reads none of the five level formats (its ".csm" is another
# format), so each peer load is the same geometry as a binary STL from the
# engine's writer.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LEVEL_BENCH_ASSIMP REQUIRED IMPORTED_TARGET assimp)
target_link_libraries(${name} PRIVATE scene_loaders scene video PkgConfig::LEVEL_BENCH_ASSIMP)
