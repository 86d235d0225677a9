# The texts made from the range table (cmake/RangeTable.cmake) follow a table
# with a ninth range: the count and the codes the manual pages state, and the
# sample calibration file's labels and rows; a table whose labels and count
# disagree stops the configuration.
#   cmake -DSOURCE_DIR=... -DSCRATCH=... -P RangeTableCheck.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${SCRATCH})
file(COPY ${SOURCE_DIR}/window/ControlTexts.h DESTINATION ${SCRATCH}/source/window)
file(COPY ${SOURCE_DIR}/cli/calibration-sample.csv.in DESTINATION ${SCRATCH}/source/cli)
file(WRITE ${SCRATCH}/source/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(RangeTableCheck NONE)
include(${SOURCE_DIR}/cmake/RangeTable.cmake)
file(WRITE \${PROJECT_BINARY_DIR}/facts.txt
     \"\${TARNWICK_RANGE_COUNT}|\${TARNWICK_RANGE_COUNT_WORD}|\${TARNWICK_RANGE_CODES}|\${TARNWICK_SAMPLE_FILE}\")
")

file(READ ${SOURCE_DIR}/link/RangeTable.h table)
string(REPLACE "RangeCount = 8;" "RangeCount = 9;" nine "${table}")
# A label with a character of three UTF-8 bytes, U+2212 MINUS SIGN.
string(REPLACE "\"\\u00b11 V\"," "\"\\u00b11 V\", \"\\u22125-0 V\"," nine "${nine}")
if(nine STREQUAL table)
    message(FATAL_ERROR "the check no longer finds the count and the last label in RangeTable.h")
endif()

# Configures the scratch project over `header` as its range table.
function(configure_with header result)
    file(WRITE ${SCRATCH}/source/link/RangeTable.h "${header}")
    file(REMOVE_RECURSE ${SCRATCH}/build)
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SCRATCH}/source -B ${SCRATCH}/build
                    RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
    set(${result} ${failed} PARENT_SCOPE)
    set(log "${log}" PARENT_SCOPE)
endfunction()

configure_with("${nine}" failed)
if(failed)
    message(FATAL_ERROR "a table of nine ranges did not configure:\n${log}")
endif()
file(READ ${SCRATCH}/build/facts.txt facts)
if(NOT facts STREQUAL "9|nine|0 to 8|${SCRATCH}/build/cli/calibration-sample.csv")
    message(SEND_ERROR "nine ranges give the facts '${facts}'")
endif()
file(READ ${SCRATCH}/build/cli/calibration-sample.csv sample)
string(ASCII 226 136 146 minus)
foreach(part "\n# range 0: 0-10 V\n" "\n# range 8: ${minus}5-0 V\nrange,scale,offset\n0,1,0\n"
             "\n7,1,0\n8,1,0\n")
    string(FIND "${sample}" "${part}" at)
    if(at EQUAL -1)
        message(SEND_ERROR "the sample for nine ranges lacks '${part}':\n${sample}")
    endif()
endforeach()

string(REPLACE "RangeCount = 8;" "RangeCount = 9;" short "${table}")
configure_with("${short}" failed)
if(NOT failed OR NOT log MATCHES "8 labels in RangeNames for RangeCount 9")
    message(SEND_ERROR "nine ranges with eight labels were not refused as such:\n${log}")
endif()
