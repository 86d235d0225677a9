# Checks our Quorvix.dll beside Tarnwick.exe without running either, as the
# 32-bit build cannot run here: the DLL exports exactly ConnectA, Disconnect,
# ADC_SetRangeCal and quorvix_strerror under their plain names (cdecl, no
# "@N", no C++ names), imports only Windows' own DLLs, and the program
# imports from it exactly the three functions it calls.
#   cmake -DOBJDUMP=... -DLIBRARY=Quorvix.dll -DPROGRAM=Tarnwick.exe -P LibraryCheck.cmake

cmake_minimum_required(VERSION 3.25)

# The runtime goes inside the DLL; these come with every Windows.
set(systemLibraries kernel32.dll ws2_32.dll iphlpapi.dll msvcrt.dll)

# Reads the PE headers of `file`: the DLLs it imports, the names it imports
# from Quorvix.dll and the names it exports.
function(read_tables file)
    execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${OBJDUMP} cannot read ${file}")
    endif()
    set(section "")
    set(library "")
    set(libraries "")
    set(quorvixImports "")
    set(exports "")
    string(REPLACE "\n" ";" lines "${headers}")
    foreach(line IN LISTS lines)
        if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
            set(section exports)
        elseif(line MATCHES "DLL Name: (.+)$")
            set(section imports)
            string(TOLOWER "${CMAKE_MATCH_1}" library)
            list(APPEND libraries ${library})
        elseif(line MATCHES "^[ \t]*$" OR line MATCHES "^[A-Z]")
            set(section "")
        elseif(section STREQUAL "exports" AND line MATCHES "^\t\\[ *[0-9]+\\] (.+)$")
            list(APPEND exports "${CMAKE_MATCH_1}")
        elseif(section STREQUAL "imports" AND library STREQUAL "quorvix.dll"
               AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+ +(.+)$")
            list(APPEND quorvixImports "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    list(SORT exports)
    list(SORT quorvixImports)
    set(libraries ${libraries} PARENT_SCOPE)
    set(exports ${exports} PARENT_SCOPE)
    set(quorvixImports ${quorvixImports} PARENT_SCOPE)
endfunction()

read_tables(${LIBRARY})
if(NOT exports STREQUAL "ADC_SetRangeCal;ConnectA;Disconnect;quorvix_strerror")
    message(SEND_ERROR "${LIBRARY} exports '${exports}'; expected exactly "
                       "ADC_SetRangeCal, ConnectA, Disconnect, quorvix_strerror, undecorated")
endif()
foreach(imported IN LISTS libraries)
    if(NOT imported IN_LIST systemLibraries)
        message(SEND_ERROR "${LIBRARY} imports ${imported}, which is not part of Windows")
    endif()
endforeach()
set(libraryExports ${exports})
set(libraryImports ${libraries})

read_tables(${PROGRAM})
if(NOT quorvixImports STREQUAL "ADC_SetRangeCal;ConnectA;Disconnect")
    message(SEND_ERROR "${PROGRAM} imports '${quorvixImports}' from Quorvix.dll; "
                       "expected exactly ADC_SetRangeCal, ConnectA, Disconnect")
endif()
foreach(name IN LISTS quorvixImports)
    if(NOT name IN_LIST libraryExports)
        message(SEND_ERROR "${PROGRAM} imports ${name}, which ${LIBRARY} does not export")
    endif()
endforeach()
message(STATUS "${LIBRARY}: exports ${libraryExports}; imports ${libraryImports}")
