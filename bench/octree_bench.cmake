# Bullet's btDbvt is the peer of the octree's frustum culling and is linked
# here only.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
target_link_libraries(${name} PRIVATE scene_nodes scene_loaders scene PkgConfig::BULLET)
# btDbvt's collideKDOP trips g++ 12's -Wmaybe-uninitialized inside Bullet's
# own header at -O2.
target_compile_options(${name} PRIVATE -Wno-maybe-uninitialized)
