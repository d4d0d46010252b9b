# Peers: assimp loads the same OBJ and STL files, tinyobjloader the same OBJ
# file.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OBJ_STL_BENCH_ASSIMP REQUIRED IMPORTED_TARGET assimp)
pkg_check_modules(OBJ_STL_BENCH_TINYOBJ REQUIRED IMPORTED_TARGET tinyobjloader)
target_link_libraries(${name} PRIVATE scene_loaders scene video PkgConfig::OBJ_STL_BENCH_ASSIMP
                                      PkgConfig::OBJ_STL_BENCH_TINYOBJ)
