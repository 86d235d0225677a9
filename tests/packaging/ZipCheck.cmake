# Checks the listing of a Windows zip: Tarnwick.exe alone at the top, where
# the user puts the device's Quorvix.dll beside it; our stand-in only inside
# quorvix-standin/, beside the simulated device and the note that says what it is; nothing else.
#   cmake -DZIP=Tarnwick-...zip -P ZipCheck.cmake

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ZIP} OUTPUT_VARIABLE listing
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cannot list ${ZIP}")
endif()
string(REPLACE "\n" ";" entries "${listing}")
set(files "")
foreach(entry IN LISTS entries)
    # Folders are listed too; only files count.
    if(entry AND NOT entry MATCHES "/$")
        list(APPEND files ${entry})
    endif()
endforeach()
list(SORT files)
set(expected Tarnwick.exe quorvix-standin/Quorvix.dll quorvix-standin/README.txt
    quorvix-standin/quorvix-sim.exe)
list(SORT expected)
if(NOT files STREQUAL expected)
    message(FATAL_ERROR "${ZIP} holds '${files}'; expected '${expected}'")
endif()
message(STATUS "${ZIP}: ${files}")
