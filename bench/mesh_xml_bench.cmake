# Peers: pugixml parses the same mesh XML file, assimp's COLLADA exporter
# writes the same mesh.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MESH_XML_BENCH_PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(MESH_XML_BENCH_ASSIMP REQUIRED IMPORTED_TARGET assimp)
target_link_libraries(${name} PRIVATE scene_loaders scene video PkgConfig::MESH_XML_BENCH_PUGIXML
                                      PkgConfig::MESH_XML_BENCH_ASSIMP)
