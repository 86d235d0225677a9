# The plain-text guide made from Markdown (cmake/TextGuide.cmake): a small
# guide rendered for each platform and compared line for line, and the real
# guide's exit-code table, which must keep its heading in both README.txt.
#   cmake -DSOURCE_DIR=... -DSCRATCH=... -P TextGuideCheck.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})

# Renders `input` for `platform` into ${SCRATCH}/`platform`.txt; a third
# argument names the sections to keep.
function(render input platform)
    execute_process(COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${SCRATCH}/${platform}.txt
                            -DPLATFORM=${platform} "-DPARTS=${ARGV2}"
                            -P ${SOURCE_DIR}/cmake/TextGuide.cmake
                    RESULT_VARIABLE failed ERROR_VARIABLE log)
    if(failed)
        message(FATAL_ERROR "TextGuide.cmake failed on ${input} for ${platform}:\n${log}")
    endif()
endfunction()

file(WRITE ${SCRATCH}/guide.md "# Guide

Both systems.
<!-- only linux -->
Linux only.
<!-- end -->
<!-- only windows -->
Windows only.
<!-- end -->

| Code | Meaning | What to try |
|---|---|---|
| 7 | A fault. | `again` |

    code stays
")
set(common "Code:\n\n7\n    Meaning: A fault.\n    What to try: again\n\n    code stays\n")
file(WRITE ${SCRATCH}/linux.expected "Guide\n=====\n\nBoth systems. Linux only.\n\n${common}")
set(windows "Guide\n=====\n\nBoth systems. Windows only.\n\n${common}")
string(REPLACE "\n" "\r\n" windows "${windows}")
file(WRITE ${SCRATCH}/windows.expected "${windows}")
foreach(platform linux windows)
    render(${SCRATCH}/guide.md ${platform})
    # Compared as bytes, line ends included.
    file(READ ${SCRATCH}/${platform}.txt rendered HEX)
    file(READ ${SCRATCH}/${platform}.expected expected HEX)
    if(NOT rendered STREQUAL expected)
        file(READ ${SCRATCH}/${platform}.txt text)
        message(SEND_ERROR "the ${platform} text differs from ${SCRATCH}/${platform}.expected:\n${text}")
    endif()
endforeach()

# The exit codes of the command line under their heading, on both systems.
foreach(platform linux windows)
    render(${SOURCE_DIR}/doc/guide.md ${platform})
    file(READ ${SCRATCH}/${platform}.txt text)
    string(REPLACE "\r" "" text "${text}")
    string(FIND "${text}" "\nExit status:\n\n0\n    Meaning: Written" at)
    if(at EQUAL -1)
        message(SEND_ERROR "the ${platform} guide's exit codes stand without their heading")
    endif()
endforeach()

# Only the sections asked for, under the title, each with its subsections,
# whatever stands between them; a section's name must match whole.
file(WRITE ${SCRATCH}/parts.md "# Guide

For the window.

## Window

Click.

## Codes

Some codes.

### More codes

More.

## Codes too

Not these.

## Last

Last one.
")
render(${SCRATCH}/parts.md linux "Codes|Last")
file(READ ${SCRATCH}/linux.txt text)
set(expected "Guide\n=====\n\nCodes\n-----\n\nSome codes.\n\nMore codes\n----------\n\nMore.\n\n\
Last\n----\n\nLast one.\n")
if(NOT text STREQUAL expected)
    message(SEND_ERROR "the guide's parts are not the sections asked for:\n${text}")
endif()
