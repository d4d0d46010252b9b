find_package(PkgConfig REQUIRED)
pkg_check_modules(XML_BENCH_LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(XML_BENCH_PUGIXML REQUIRED IMPORTED_TARGET pugixml)
target_link_libraries(${name} PRIVATE foundation PkgConfig::XML_BENCH_LIBXML2 PkgConfig::XML_BENCH_PUGIXML)
