find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(BENCH_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
target_link_libraries(${name} PRIVATE player gui scene video foundation PkgConfig::BENCH_FREETYPE PkgConfig::BENCH_FONTCONFIG)
