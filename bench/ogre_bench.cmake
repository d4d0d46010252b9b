# assimp reads binary Ogre meshes only in another serializer version, so its
# peer load is the same geometry as a binary STL from the engine's writer.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OGRE_BENCH_ASSIMP REQUIRED IMPORTED_TARGET assimp)
target_link_libraries(${name} PRIVATE scene_loaders scene video PkgConfig::OGRE_BENCH_ASSIMP)
