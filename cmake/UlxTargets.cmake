# Helpers shared by the subsystem folders.

# ulx_add_library(name DIRS dir... [DEPS lib...] [PUBLIC_DEPS lib...])
# A static library made of every .cpp below the given folders.
function(ulx_add_library name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS;PUBLIC_DEPS" ${ARGN})
  set(sources)
  foreach(d ${A_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND sources ${s})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ulx_headers ${A_PUBLIC_DEPS} PRIVATE ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ulx_headers ${A_PUBLIC_DEPS} ${A_DEPS})
  endif()
endfunction()
