# Our own targets build with warnings as errors; generated and third-party
# code is left alone.
function(morvid_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

# The suite's own SANE configuration, in the build tree: SANE_CONFIG_DIR
# names a folder whose dll.conf holds only the test backend, so a device
# list asks one backend instead of every one the machine has configured,
# and no test depends on what that is. Tests that need another backend
# (the net backend, a server's saned) write a configuration of their own.
set(MORVID_TEST_SANE_CONFIG ${CMAKE_BINARY_DIR}/test-sane.d)
foreach(file dll.conf test.conf)
  configure_file(${PROJECT_SOURCE_DIR}/testsupport/sane.d/${file} ${MORVID_TEST_SANE_CONFIG}/${file} COPYONLY)
endforeach()
# Every test takes it as its ENVIRONMENT_MODIFICATION, a property apart
# from ENVIRONMENT, since gtest_discover_tests cannot pass a list as one.
set(MORVID_TEST_ENVIRONMENT SANE_CONFIG_DIR=set:${MORVID_TEST_SANE_CONFIG})

# A GoogleTest executable from the given sources, linked to the given
# libraries. Qt tests run on the offscreen platform so they need no display,
# and every case with the suite's SANE configuration; MORVID_TEST_BIN_DIR
# names where the built programs are, and DEPENDS names the programs a test
# runs, so they are built first. MAIN replaces GoogleTest's own main, for
# tests that need an application object first.
# LABELS are ctest labels for every case, so that a group can be picked.
# TIMEOUT bounds each case, in seconds (300 unless given): a case that
# hangs fails at its limit instead of holding the suite. Cases here take
# under a minute on a slow machine, even sanitized.
# UNINSTRUMENTED marks a check that needs the real programs as they ship,
# not the sanitized ones: it is built in a plain tree only. A tree made
# with MORVID_UNIT_TESTS off builds only those, so that ./test compiles
# the unit suite once, in the sanitized tree.
option(MORVID_UNIT_TESTS "Build the unit suite (off: only the checks of the uninstrumented programs)" ON)
function(morvid_add_test name)
  cmake_parse_arguments(ARG "UNINSTRUMENTED" "MAIN;TIMEOUT" "SOURCES;LIBS;DEPENDS;LABELS" ${ARGN})
  if(ARG_UNINSTRUMENTED AND MORVID_SANITIZE)
    return()
  endif()
  if(NOT ARG_UNINSTRUMENTED AND NOT MORVID_UNIT_TESTS)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(NOT ARG_MAIN)
    set(ARG_MAIN GTest::gtest_main)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  morvid_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest ${ARG_MAIN})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  target_compile_definitions(${name} PRIVATE MORVID_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    # LABELS last: an empty list there would take the next word for its value.
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen ENVIRONMENT_MODIFICATION "${MORVID_TEST_ENVIRONMENT}"
               TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}"
    DISCOVERY_TIMEOUT 30)
endfunction()
