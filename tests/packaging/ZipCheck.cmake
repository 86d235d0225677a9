# Makes the zip of a Windows build with cpack, as scripts/package-windows.sh
# does, into a scratch folder, and checks it as a user unpacks it: the guide,
# README.txt, and Tarnwick.exe alone at the top, where the user puts the
# device's Quorvix.dll beside the program; our stand-in only inside
# quorvix-standin/, beside the simulated device and the note that says what it
# is; nothing else. Both notes are ASCII text with CRLF line ends, and the
# guide gives the Windows codes. The zip's name gives the version and what it
# is for, which its programs' word size bears out; each binary's version
# resource gives the product, the version and what the file is, read back with
# windres as Explorer reads it.
#   cmake -DCPACK=cpack -DBUILD_DIR=... -DSCRATCH=... -DVERSION=... -DWINDRES=... -DOBJDUMP=...
#         -P ZipCheck.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${SCRATCH}
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cpack failed:\n${log}")
endif()
file(GLOB ZIP LIST_DIRECTORIES false ${SCRATCH}/*)
list(LENGTH ZIP count)
if(NOT count EQUAL 1 OR NOT ZIP MATCHES "\\.zip$")
    message(FATAL_ERROR "cpack made '${ZIP}'; expected one zip")
endif()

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
set(expected README.txt Tarnwick.exe tarnwick-cli.exe calibration-sample.csv record.schema.json
    quorvix-standin/Quorvix.dll quorvix-standin/README.txt
    quorvix-standin/quorvix-sim.exe)
list(SORT expected)
if(NOT files STREQUAL expected)
    message(FATAL_ERROR "${ZIP} holds '${files}'; expected '${expected}'")
endif()

set(unpacked ${ZIP}.unpacked)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${unpacked}
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cannot unpack ${ZIP}")
endif()

# file(READ) drops carriage returns, so the notes are read byte by byte.
foreach(note README.txt quorvix-standin/README.txt)
    file(READ ${unpacked}/${note} bytes HEX)
    string(REGEX MATCHALL ".." bytes "${bytes}")
    set(previous "")
    set(lineEnds 0)
    foreach(byte IN LISTS bytes)
        if(byte MATCHES "^[89a-f]")
            message(SEND_ERROR "${note} holds a byte beyond ASCII, 0x${byte}")
            break()
        elseif(byte STREQUAL "0a" AND NOT previous STREQUAL "0d")
            message(SEND_ERROR "${note} ends a line without CRLF after ${lineEnds} lines")
            break()
        elseif(byte STREQUAL "0a")
            math(EXPR lineEnds "${lineEnds} + 1")
        endif()
        set(previous ${byte})
    endforeach()
    if(NOT previous STREQUAL "0a")
        message(SEND_ERROR "${note} does not end with a line end")
    endif()
endforeach()

# The guide's parts for Windows, and none of those for Linux: a code row is
# the code alone on its line, under its column's heading; the command line
# with examples for cmd and PowerShell.
file(READ ${unpacked}/README.txt guide)
foreach(part "\n10061\n    Name: WSAECONNREFUSED\n" "\n60001\n"
             "copy that DLL beside Tarnwick.exe" "quorvix-standin\\quorvix-sim.exe"
             "\nExit status:\n\n0\n" "\n    tarnwick-cli.exe write --host "
             "\n    .\\tarnwick-cli.exe write --host " "$LASTEXITCODE")
    string(FIND "${guide}" "${part}" at)
    if(at EQUAL -1)
        message(SEND_ERROR "README.txt lacks '${part}'")
    endif()
endforeach()
foreach(part "\n111\n" "LC_NUMERIC" "apt install" "\n    tarnwick-cli check")
    string(FIND "${guide}" "${part}" at)
    if(NOT at EQUAL -1)
        message(SEND_ERROR "README.txt holds the Linux guide's '${part}'")
    endif()
endforeach()
file(READ ${unpacked}/quorvix-standin/README.txt note)
if(NOT note MATCHES "not the device's library")
    message(SEND_ERROR "quorvix-standin/README.txt does not say that it is not the device's library")
endif()
get_filename_component(name ${ZIP} NAME)
if(name STREQUAL "Tarnwick-${VERSION}-windows-32bit-for-the-device.zip")
    set(format pei-i386)
elseif(name STREQUAL "Tarnwick-${VERSION}-windows-64bit-stand-in-only.zip")
    set(format pei-x86-64)
else()
    message(FATAL_ERROR "${name} does not say the version ${VERSION} and what the zip is for")
endif()

set(descriptions
    Tarnwick.exe "^Tarnwick: hand calibration"
    tarnwick-cli.exe "^tarnwick-cli: writes a calibration file"
    quorvix-standin/Quorvix.dll "stand-in Quorvix.dll.* not the device's library$"
    quorvix-standin/quorvix-sim.exe "^Simulated device for trying Tarnwick")
while(descriptions)
    list(POP_FRONT descriptions file description)
    execute_process(COMMAND ${OBJDUMP} -f ${unpacked}/${file} OUTPUT_VARIABLE header)
    if(NOT header MATCHES "file format ${format}\n")
        message(SEND_ERROR "${file} in ${name} is not ${format}:\n${header}")
    endif()
    execute_process(COMMAND ${WINDRES} --input=${unpacked}/${file} --input-format=coff
                            --output-format=rc
                    OUTPUT_VARIABLE resources RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${WINDRES} cannot read the resources of ${file}")
    endif()
    string(REPLACE "." "," numbers "${VERSION}")
    string(REPLACE "," ", " numbers "${numbers},0")
    if(NOT resources MATCHES "VERSIONINFO\n FILEVERSION ${numbers}\n PRODUCTVERSION ${numbers}\n")
        message(SEND_ERROR "${file} has no version resource of version ${VERSION}:\n${resources}")
        continue()
    endif()
    get_filename_component(fileName ${file} NAME)
    set(expected ProductName Tarnwick FileVersion ${VERSION} ProductVersion ${VERSION}
                 OriginalFilename ${fileName} FileDescription ${description})
    while(expected)
        list(POP_FRONT expected key value)
        if(NOT resources MATCHES "VALUE \"${key}\", \"([^\"]*)\"")
            message(SEND_ERROR "${file}'s version resource has no ${key}")
        elseif(key STREQUAL "FileDescription")
            if(NOT CMAKE_MATCH_1 MATCHES "${value}")
                message(SEND_ERROR "${file}'s FileDescription is '${CMAKE_MATCH_1}'")
            endif()
        elseif(NOT CMAKE_MATCH_1 STREQUAL value)
            message(SEND_ERROR "${file}'s ${key} is '${CMAKE_MATCH_1}', not '${value}'")
        endif()
    endwhile()
endwhile()
message(STATUS "${ZIP}: ${files}")
