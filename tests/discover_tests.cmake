# corrivane_discover_tests(<test program> <displayless> <labels...>): every
# GoogleTest case of the program becomes a CTest test with the labels given,
# run with no display when <displayless> is ON, and a test whose output says
# it skipped fails (see ctest_properties.cmake).
include(GoogleTest)

set(CORRIVANE_CTEST_PROPERTIES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ctest_properties.cmake)

function(corrivane_discover_tests target displayless)
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 60)
  # Commas: a semicolon would not survive the build tool's command line.
  string(REPLACE ";" "," labels "${ARGN}")
  # After the discovery's own step, which writes the file.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DTESTS_FILE=${CMAKE_CURRENT_BINARY_DIR}/${target}[1]_tests.cmake
            -DLABELS=${labels} -DDISPLAYLESS=${displayless} -P ${CORRIVANE_CTEST_PROPERTIES_SCRIPT}
    VERBATIM)
endfunction()
