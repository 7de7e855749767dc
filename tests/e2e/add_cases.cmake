# Read by CTest each time it starts: every case of the test_*.py scripts as they stand now is a
# test of its own, so -j runs them side by side and a new case needs no new build. The generated
# e2e_cases.cmake sets E2E_PYTHON, E2E_FOLDER and E2E_ENVIRONMENT, then includes this.

execute_process(
  COMMAND "${E2E_PYTHON}" -B list_cases.py
  WORKING_DIRECTORY "${E2E_FOLDER}"
  OUTPUT_VARIABLE e2e_listing
  RESULT_VARIABLE e2e_listed)
if(NOT e2e_listed EQUAL 0)
  # A test that lists again shows the failure in CTest's summary.
  add_test(e2e.list_cases "${E2E_PYTHON}" -B list_cases.py)
  set_tests_properties(e2e.list_cases PROPERTIES LABELS e2e WORKING_DIRECTORY "${E2E_FOLDER}")
endif()

string(REGEX MATCHALL "[^\n]+" e2e_cases "${e2e_listing}")
foreach(e2e_case IN LISTS e2e_cases)
  add_test("e2e.${e2e_case}" "${E2E_PYTHON}" -m unittest -v "${e2e_case}")
  set_tests_properties("e2e.${e2e_case}" PROPERTIES
    LABELS e2e
    TIMEOUT 600
    WORKING_DIRECTORY "${E2E_FOLDER}"
    ENVIRONMENT "${E2E_ENVIRONMENT}")
endforeach()
