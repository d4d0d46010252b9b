find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::MOZJS_BENCH)
  pkg_check_modules(MOZJS_BENCH REQUIRED IMPORTED_TARGET mozjs-102)
endif()
target_link_libraries(${name} PRIVATE player foundation PkgConfig::MOZJS_BENCH)
# g++ 12 warns falsely about the library's rooting templates.
target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
