# quindal_add_test_program(NAME SOURCES src... LIBS lib...): one GoogleTest program, its tests listed in CTest.
function(quindal_add_test_program name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main quindal_warnings)
  target_compile_definitions(${name} PRIVATE QUINDAL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             QUINDAL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
