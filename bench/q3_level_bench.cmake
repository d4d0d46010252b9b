# assimp's Quake 3 importer is the peer of the BSP loader and is linked here
# only.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ASSIMP REQUIRED IMPORTED_TARGET assimp)
target_link_libraries(${name} PRIVATE scene_loaders scene PkgConfig::ASSIMP)
