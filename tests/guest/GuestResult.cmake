# One CTest entry of a suite that ran in the emulated machine: passes when the
# suite's exit status there was 0, and shows its output (a GoogleTest
# program's names every test that failed).
#
#   cmake -DRESULTS=DIR -DNAME=SUITE -P GuestResult.cmake
if(NOT EXISTS ${RESULTS}/${NAME}.status)
    message(FATAL_ERROR "The emulated machine left no result for ${NAME} in ${RESULTS}: "
                        "see the output of the windows32-guest entry and ${RESULTS}/console.log")
endif()
file(READ ${RESULTS}/${NAME}.status status)
string(STRIP "${status}" status)
set(seconds "?")
if(EXISTS ${RESULTS}/${NAME}.seconds)
    file(READ ${RESULTS}/${NAME}.seconds seconds)
    string(STRIP "${seconds}" seconds)
endif()
set(output "")
if(EXISTS ${RESULTS}/${NAME}.log)
    file(READ ${RESULTS}/${NAME}.log output)
endif()
message("${output}")
message("${NAME} in the emulated machine: exit status ${status}, ${seconds} s")
if(NOT status STREQUAL "0")
    message(FATAL_ERROR "${NAME} failed in the emulated machine")
endif()
