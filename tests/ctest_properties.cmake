# Run after GoogleTest's discovery has written the CTest file of one test
# program (cmake -DTESTS_FILE=... -DLABELS=a,b -P ctest_properties.cmake).
#
# The discovery marks a test whose output says "[  SKIPPED ]" as skipped,
# which CTest counts as no failure: a suite whose set-up threw would pass. No
# test of the game skips (the test programs' main turns a skip into a
# failure), so that output fails the test instead, and every test gets the
# labels of its program. A program of the rules (-DDISPLAYLESS=ON) runs
# with CORRIVANE_NO_DISPLAY set: its main unsets DISPLAY and fails it if it
# opens a display of any kind.
if(NOT EXISTS "${TESTS_FILE}")
  message(FATAL_ERROR "no discovered tests in ${TESTS_FILE}")
endif()
file(READ "${TESTS_FILE}" tests)
set(skipped " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
string(FIND "${tests}" "${skipped}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${TESTS_FILE} does not read as GoogleTest's discovery writes it")
endif()
string(REPLACE "," ";" labels "${LABELS}")
set(environment "")
if(DISPLAYLESS)
  set(environment " ENVIRONMENT [==[CORRIVANE_NO_DISPLAY=1]==]")
endif()
string(REPLACE "${skipped}"
       " FAIL_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] LABELS [==[${labels}]==]${environment}"
       tests "${tests}")
file(WRITE "${TESTS_FILE}" "${tests}")
