# Our own targets build with warnings as errors; generated and third-party
# code is left alone.
function(morvid_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

# A GoogleTest executable from the given sources, linked to the given
# libraries. Qt tests run on the offscreen platform so they need no display;
# MORVID_TEST_BIN_DIR names where the built programs are, and DEPENDS names
# the programs a test runs, so they are built first. MAIN replaces
# GoogleTest's own main, for tests that need an application object first.
# LABELS are ctest labels for every case, so that a group can be picked.
function(morvid_add_test name)
  cmake_parse_arguments(ARG "" "MAIN" "SOURCES;LIBS;DEPENDS;LABELS" ${ARGN})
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
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen LABELS "${ARG_LABELS}"
    DISCOVERY_TIMEOUT 30)
endfunction()
