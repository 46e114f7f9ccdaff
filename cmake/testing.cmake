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

# Which test programs a build folder hands to CTest: "all", or the programs of one label, so that a
# build with another compiler set-up builds and runs only what it is for (the target
# quindal_selected_tests builds exactly those):
#   threads  every program whose code runs on more than one thread (the thread-sanitised build)
#   rules    the rules core's programs (the optimised build, whose allocator path differs)
set(QUINDAL_TEST_SELECTION "all" CACHE STRING "Test programs to register: all, threads or rules")
set_property(CACHE QUINDAL_TEST_SELECTION PROPERTY STRINGS all threads rules)
if(NOT QUINDAL_TEST_SELECTION MATCHES "^(all|threads|rules)$")
  message(FATAL_ERROR "QUINDAL_TEST_SELECTION is '${QUINDAL_TEST_SELECTION}'; it takes all, threads or rules")
endif()
add_custom_target(quindal_selected_tests)

# True in `out` when a program with these labels belongs to this build's selection.
function(quindal_test_selected out)
  if(QUINDAL_TEST_SELECTION STREQUAL "all" OR QUINDAL_TEST_SELECTION IN_LIST ARGN)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# quindal_add_test_program(NAME SOURCES src... LIBS lib... [LABELS label...]): one GoogleTest program,
# its tests listed in CTest when the build's selection takes it.
function(quindal_add_test_program name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  quindal_require_targets("Test program ${name}" ${T_LIBS})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main quindal_warnings)
  target_compile_definitions(${name} PRIVATE QUINDAL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             QUINDAL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES QUINDAL_TEST_LABELS "${T_LABELS}")
  quindal_test_selected(selected ${T_LABELS})
  if(selected)
    add_dependencies(quindal_selected_tests ${name})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# quindal_add_test_variant(NAME PREFIX prefix ENVIRONMENT var=value [FILTER gtest-filter]): the
# program's tests once more under a prefix and an environment (the store suites on PostgreSQL).
function(quindal_add_test_variant name)
  cmake_parse_arguments(V "" "PREFIX;ENVIRONMENT;FILTER" "" ${ARGN})
  get_target_property(labels ${name} QUINDAL_TEST_LABELS)
  quindal_test_selected(selected ${labels})
  if(NOT selected)
    return()
  endif()
  set(filter "")
  if(V_FILTER)
    set(filter TEST_FILTER "${V_FILTER}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${V_PREFIX}" ${filter}
    PROPERTIES ENVIRONMENT "${V_ENVIRONMENT}")
endfunction()
