# Checks our Quorvix.dll beside Tarnwick.exe without running either, as the
# 32-bit build cannot run here: the DLL exports exactly ConnectA, Disconnect,
# ADC_SetRangeCal, quorvix_stand_in and quorvix_strerror under their plain names (cdecl, no
# "@N", no C++ names), imports only Windows' own DLLs, and the program
# imports from it exactly the three functions it calls.
#   cmake -DOBJDUMP=... -DLIBRARY=Quorvix.dll -DPROGRAM=Tarnwick.exe -P LibraryCheck.cmake

cmake_minimum_required(VERSION 3.25)

# The runtime goes inside the DLL; these come with every Windows.
set(systemLibraries kernel32.dll ws2_32.dll iphlpapi.dll msvcrt.dll)

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ImportTable.cmake)

read_import_table(${LIBRARY} ${OBJDUMP} quorvix.dll)
if(NOT exportedNames STREQUAL "ADC_SetRangeCal;ConnectA;Disconnect;quorvix_stand_in;quorvix_strerror")
    message(SEND_ERROR "${LIBRARY} exports '${exportedNames}'; expected exactly "
                       "ADC_SetRangeCal, ConnectA, Disconnect, quorvix_stand_in, quorvix_strerror, undecorated")
endif()
foreach(imported IN LISTS importedLibraries)
    if(NOT imported IN_LIST systemLibraries)
        message(SEND_ERROR "${LIBRARY} imports ${imported}, which is not part of Windows")
    endif()
endforeach()
set(libraryExports ${exportedNames})
set(libraryImports ${importedLibraries})

read_import_table(${PROGRAM} ${OBJDUMP} quorvix.dll)
if(NOT importedNames STREQUAL "ADC_SetRangeCal;ConnectA;Disconnect")
    message(SEND_ERROR "${PROGRAM} imports '${importedNames}' from Quorvix.dll; "
                       "expected exactly ADC_SetRangeCal, ConnectA, Disconnect")
endif()
foreach(name IN LISTS importedNames)
    if(NOT name IN_LIST libraryExports)
        message(SEND_ERROR "${PROGRAM} imports ${name}, which ${LIBRARY} does not export")
    endif()
endforeach()
message(STATUS "${LIBRARY}: exports ${libraryExports}; imports ${libraryImports}")
