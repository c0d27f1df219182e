# One ctest test per GoogleTest suite, for suites of short tests: a process per test costs more
# than most of these tests (the process and Qt's start take about 0.15 s, the median test 0.3 s
# with it), so a suite runs its tests in one process. The list is read when ctest runs, as
# gtest_discover_tests(... DISCOVERY_MODE PRE_TEST) reads it, so that a new test needs no new
# CMake run.
#
# booth_suite_tests(TARGET FILTER LABEL ENVIRONMENT): the suites of TARGET's tests that FILTER
# (a --gtest_filter) selects, each a test named after the suite with the label and environment.

set(BOOTH_SUITE_TESTS_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(booth_suite_tests target filter label environment)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_${label}_suites")
  set(emulator "")
  if(CMAKE_CROSSCOMPILING)
    set(emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()
  string(CONCAT content
    "if(EXISTS \"$<TARGET_FILE:${target}>\")\n"
    "  if(NOT EXISTS \"${base}_tests.cmake\" OR\n"
    "     NOT \"${base}_tests.cmake\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR\n"
    "     NOT \"${base}_tests.cmake\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR\n"
    "     NOT \"${base}_tests.cmake\" IS_NEWER_THAN \"${BOOTH_SUITE_TESTS_SCRIPT}\")\n"
    "    include(\"${BOOTH_SUITE_TESTS_SCRIPT}\")\n"
    "    booth_write_suite_tests([==[$<TARGET_FILE:${target}>]==] [==[${emulator}]==] [==[${filter}]==]\n"
    "                            [==[${label}]==] [==[${environment}]==] [==[${base}_tests.cmake]==])\n"
    "  endif()\n"
    "  include(\"${base}_tests.cmake\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# Run by ctest: lists the tests and writes one add_test per suite into `out`.
function(booth_write_suite_tests binary emulator filter label environment out)
  execute_process(COMMAND ${emulator} "${binary}" --gtest_list_tests "--gtest_filter=${filter}"
    OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "listing the tests of ${binary} failed (${result}):\n${listing}")
  endif()
  set(lines "")
  string(REPLACE "\n" ";" listing "${listing}")
  foreach(line IN LISTS listing)
    # A suite's line is its name and a dot at the line's start; its tests are indented.
    if(line MATCHES "^([^ #][^ ]*)\\.")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND lines
        "add_test([==[${suite}]==] ${emulator} [==[${binary}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES LABELS [==[${label}]==]"
        " ENVIRONMENT [==[${environment}]==] RESOURCE_GROUPS processors:1 TIMEOUT 300)\n")
    endif()
  endforeach()
  file(WRITE "${out}" "${lines}")
endfunction()
