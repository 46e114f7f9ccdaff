# quindal_require_targets(WHO lib...): stops the configuration, naming WHO and the missing target, when
# one of our libraries (a name without "::") is not defined. Without it a misspelt or vanished
# library only surfaces as a link error, or the suite that needs it silently goes.
function(quindal_require_targets who)
  foreach(lib ${ARGN})
    if(NOT lib MATCHES "::" AND NOT TARGET ${lib})
      message(FATAL_ERROR "${who} needs the target '${lib}', which this configuration does not define")
    endif()
  endforeach()
endfunction()

# quindal_add_test_program(NAME SOURCES src... LIBS lib... [LABELS label...]): one GoogleTest program,
# its tests listed in CTest.
function(quindal_add_test_program name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  quindal_require_targets("Test program ${name}" ${T_LIBS})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main quindal_warnings)
  target_compile_definitions(${name} PRIVATE QUINDAL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             QUINDAL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES QUINDAL_TEST_LABELS "${T_LABELS}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

# quindal_add_test_variant(NAME PREFIX prefix ENVIRONMENT var=value [FILTER gtest-filter]): the
# program's tests once more under a prefix and an environment (the store suites on PostgreSQL).
function(quindal_add_test_variant name)
  cmake_parse_arguments(V "" "PREFIX;ENVIRONMENT;FILTER" "" ${ARGN})
  set(filter "")
  if(V_FILTER)
    set(filter TEST_FILTER "${V_FILTER}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${V_PREFIX}" ${filter}
    PROPERTIES ENVIRONMENT "${V_ENVIRONMENT}")
endfunction()
