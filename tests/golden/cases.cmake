# Registers the golden cases with ctest, one test per case directory. ctest
# includes this script each time it starts (the directory's
# TEST_INCLUDE_FILES), and the runner lists the cases it finds now, so a case
# directory added since the last build or run is run without a rebuild.
# TARNVEL_GOLDEN_RUNNER is the golden runner, TARNVEL_GOLDEN_WORKDIR the
# folder it runs in; both are set by the file that includes this one.
if(NOT EXISTS "${TARNVEL_GOLDEN_RUNNER}")
  add_test(tarnvel_golden_tests_NOT_BUILT tarnvel_golden_tests_NOT_BUILT)
  return()
endif()
execute_process(
  COMMAND "${TARNVEL_GOLDEN_RUNNER}" --gtest_list_tests
  WORKING_DIRECTORY "${TARNVEL_GOLDEN_WORKDIR}"
  TIMEOUT 60
  RESULT_VARIABLE listed
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${TARNVEL_GOLDEN_RUNNER} could not list its cases (${listed}):\n"
                      "${listing}${listing_errors}")
endif()
# The listing: a line `Suite.` and under it `  Name  # GetParam() = ...` for
# each of its tests.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #]+\\.)")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ #]+)(.*)$")
    # Named as GoogleTest's own discovery names them, with the parameter.
    set(filter "${suite}${CMAKE_MATCH_1}")
    string(STRIP "${filter}${CMAKE_MATCH_2}" name)
    add_test("${name}" "${TARNVEL_GOLDEN_RUNNER}" "--gtest_filter=${filter}")
    set_tests_properties("${name}" PROPERTIES
      LABELS golden
      WORKING_DIRECTORY "${TARNVEL_GOLDEN_WORKDIR}"
      SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
endforeach()
