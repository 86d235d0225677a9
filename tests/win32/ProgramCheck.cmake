# Checks Tarnwick.exe without running it, as the 32-bit build cannot run here:
# it imports only Windows' own DLLs and Quorvix.dll, exactly ConnectA,
# Disconnect and ADC_SetRangeCal from the latter under their plain cdecl names,
# and carries the MAINICON icon and a DPI-unaware manifest.
# With -DDEVICE_LIBRARY=loaded, the program must not import Quorvix.dll at all.
#   cmake -DOBJDUMP=... -DWINDRES=... -DPROGRAM=Tarnwick.exe -P ProgramCheck.cmake

cmake_minimum_required(VERSION 3.25)

# The runtime goes inside the program; these come with every Windows (the
# command line looks up fleet hosts through Winsock).
set(systemLibraries kernel32.dll user32.dll gdi32.dll comctl32.dll msvcrt.dll ws2_32.dll)

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ImportTable.cmake)
read_import_table(${PROGRAM} ${OBJDUMP} quorvix.dll)

foreach(imported IN LISTS importedLibraries)
    if(NOT imported STREQUAL "quorvix.dll" AND NOT imported IN_LIST systemLibraries)
        message(SEND_ERROR "imports ${imported}, which is not part of Windows")
    endif()
endforeach()
if(DEVICE_LIBRARY STREQUAL "loaded")
    # tarnwick-cli.exe loads Quorvix.dll when a command needs a device, so
    # that --help, --version and check run without it.
    if("quorvix.dll" IN_LIST importedLibraries)
        message(SEND_ERROR "imports Quorvix.dll, which it should load only when needed")
    endif()
elseif(NOT importedNames STREQUAL "ADC_SetRangeCal;ConnectA;Disconnect")
    message(SEND_ERROR "imports from Quorvix.dll: '${importedNames}'; "
                       "expected exactly ADC_SetRangeCal, ConnectA, Disconnect, undecorated")
endif()

execute_process(COMMAND ${WINDRES} --input=${PROGRAM} --input-format=coff --output-format=rc
                OUTPUT_VARIABLE resources RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${WINDRES} cannot read the resources of ${PROGRAM}")
endif()
if(NOT resources MATCHES "Type: group icon[ \n]+Name: \"MAINICON\"")
    message(SEND_ERROR "no icon resource MAINICON")
endif()
if(NOT resources MATCHES "dpiAware xmlns=[^>]*>false</dpiAware>")
    message(SEND_ERROR "the manifest does not keep the window DPI-unaware")
endif()
message(STATUS "${PROGRAM}: imports ${importedLibraries}; from Quorvix.dll ${importedNames}")
