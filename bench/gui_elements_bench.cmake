find_package(PkgConfig REQUIRED)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
target_link_libraries(${name} PRIVATE gui video foundation PkgConfig::IMGUI)
