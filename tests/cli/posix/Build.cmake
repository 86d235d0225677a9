# On Linux, with the schema check of every record and compare report the suite leaves.
gtest_discover_tests(cli-tests DISCOVERY_MODE PRE_TEST)
# Every record and compare report the suites leave, checked against the
# schema; the tests that make them run first, into a folder that the same
# tests run one by one never touch, and the check fails on an empty folder.
set(checkedRecords ${CMAKE_CURRENT_BINARY_DIR}/records-checked)
add_test(NAME cli-records-made COMMAND cli-tests --gtest_filter=Records.*:Compare.*:AnotherLibrary.*:Calibrations.*:FleetReadings.*:CalibrationDay.*)
set_tests_properties(cli-records-made PROPERTIES FIXTURES_SETUP cli-records
                     ENVIRONMENT TARNWICK_TEST_RECORDS=${checkedRecords})
add_test(NAME cli-records-schema
         COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/check-records.py
                 ${PROJECT_SOURCE_DIR}/doc/record.schema.json ${checkedRecords})
set_tests_properties(cli-records-schema PROPERTIES FIXTURES_REQUIRED cli-records)
# tarnwick-cli in front of a library that is not the stand-in: the meddling
# libquorvix.so, whose folder the tests put first in the library path.
target_sources(cli-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/posix/AnotherLibrary.cpp)
target_compile_definitions(cli-tests PRIVATE
    ANOTHER_LIBRARY_FOLDER="$<TARGET_FILE_DIR:quorvix-meddling>")
add_dependencies(cli-tests quorvix-meddling)
# The library beside the copy of the program that runs under an account of
# no one's (NoLoginName.cpp).
target_compile_definitions(cli-tests PRIVATE QUORVIX_LIBRARY_PATH="$<TARGET_FILE:quorvix>")
# Debian's OpenSSH signs and checks the records, one key held in its agent.
target_compile_definitions(cli-tests PRIVATE
    SSH_KEYGEN_PATH="/usr/bin/ssh-keygen"
    SSH_AGENT_PATH="/usr/bin/ssh-agent"
    SSH_ADD_PATH="/usr/bin/ssh-add")
# The report's HTML in a real browser and its PDF read back: the same bytes on
# every system, so on Linux only (Chromium, poppler-utils and tidy from
# scripts/setup-deps.sh test).
target_sources(cli-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/posix/ReportBrowserTest.cpp)
