# quindal_fuzz_target(NAME SOURCES src... LIBS lib... [CORPUS dir])
#
# A fuzz target is one LLVMFuzzerTestOneInput. With QUINDAL_FUZZ (clang) it links libFuzzer; otherwise it
# links a small driver that replays the corpus and a bounded number of mutations of it, and runs as a
# test, so every build exercises every parser of outside input.
function(quindal_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} quindal_warnings)
  if(QUINDAL_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/driver_main.cpp)
    if(QUINDAL_TESTS)
      set(corpus "")
      if(F_CORPUS)
        set(corpus ${F_CORPUS})
      endif()
      add_test(NAME fuzz.${name} COMMAND ${name} --runs 20000 ${corpus})
      set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
    endif()
  endif()
endfunction()
