target_link_libraries(${name} PRIVATE player foundation)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
target_link_libraries(${name} PRIVATE PkgConfig::BULLET)
