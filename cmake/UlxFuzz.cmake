# ulx_add_fuzzer(name SOURCE file [SECONDS n] LIBS lib...)
# With ULX_FUZZ (clang) the target is a libFuzzer program that CTest runs for
# a short fixed budget over its corpus (SECONDS, else ULX_FUZZ_SECONDS). In
# every other build the same source becomes a plain program that replays the
# corpus and every crash found so far.
set(ULX_FUZZ_SECONDS 20 CACHE STRING "Time budget of one fuzz run in CTest")

function(ulx_add_fuzzer name)
  cmake_parse_arguments(A "" "SOURCE;SECONDS" "LIBS" ${ARGN})
  if(NOT A_SECONDS)
    set(A_SECONDS ${ULX_FUZZ_SECONDS})
  endif()
  set(root ${CMAKE_SOURCE_DIR}/tests/fuzz)
  file(MAKE_DIRECTORY ${root}/corpus/${name} ${root}/crashes/${name})
  if(ULX_FUZZ)
    add_executable(fuzz_${name} ${A_SOURCE})
    target_link_libraries(fuzz_${name} PRIVATE ${A_LIBS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_test(NAME fuzz.${name}
      COMMAND ${root}/run_fuzzer.sh $<TARGET_FILE:fuzz_${name}> ${A_SECONDS}
              ${root}/corpus/${name} ${root}/crashes/${name})
  elseif(ULX_TESTS)
    add_executable(replay_${name} ${A_SOURCE} ${root}/replay_main.cpp)
    target_link_libraries(replay_${name} PRIVATE ${A_LIBS})
    add_test(NAME replay.${name}
      COMMAND replay_${name} ${root}/corpus/${name} ${root}/crashes/${name})
  endif()
endfunction()
