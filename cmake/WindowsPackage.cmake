# The zip of a Windows build: the user guide as README.txt and Tarnwick.exe at
# the top, and our stand-in Quorvix.dll with the simulated device,
# quorvix-sim.exe, and its note in a folder whose name says what it is, so that
# nobody takes it for the device's own library. Made with every build, in the
# build folder, named for what it is for: the 32-bit build is the one that
# loads the device's 32-bit DLL; the 64-bit one works with the stand-in alone.

include(${CMAKE_SOURCE_DIR}/cmake/Guides.cmake)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(purpose 32bit-for-the-device)
else()
    set(purpose 64bit-stand-in-only)
endif()
set(TARNWICK_ZIP ${CMAKE_BINARY_DIR}/Tarnwick-${PROJECT_VERSION}-windows-${purpose}.zip)
set(stage ${CMAKE_BINARY_DIR}/zip-stage)
set(standIn quorvix-standin)
# Debugging information stays in the build folder; the zip gets stripped copies.
find_program(TARNWICK_MINGW_STRIP ${TARNWICK_MINGW_TRIPLE}-strip REQUIRED)

set(guide ${CMAKE_BINARY_DIR}/guide/README.txt)
set(standInNote ${CMAKE_BINARY_DIR}/guide/${standIn}/README.txt)
tarnwick_text_guide(guide windows ${guide})
tarnwick_text_guide(stand-in windows ${standInNote})

add_custom_command(OUTPUT ${TARNWICK_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/${standIn}
    COMMAND ${CMAKE_COMMAND} -E copy ${guide} ${stage}/README.txt
    COMMAND ${TARNWICK_MINGW_STRIP} -o ${stage}/Tarnwick.exe $<TARGET_FILE:tarnwick>
    COMMAND ${TARNWICK_MINGW_STRIP} -o ${stage}/tarnwick-cli.exe $<TARGET_FILE:tarnwick-cli>
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/cli/calibration-sample.csv ${stage}
    COMMAND ${TARNWICK_MINGW_STRIP} -o ${stage}/${standIn}/Quorvix.dll $<TARGET_FILE:quorvix>
    COMMAND ${TARNWICK_MINGW_STRIP} -o ${stage}/${standIn}/quorvix-sim.exe
            $<TARGET_FILE:quorvix-sim>
    COMMAND ${CMAKE_COMMAND} -E copy ${standInNote} ${stage}/${standIn}/README.txt
    COMMAND ${CMAKE_COMMAND} -E rm -f ${TARNWICK_ZIP}
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage}
            ${CMAKE_COMMAND} -E tar cf ${TARNWICK_ZIP} --format=zip
            README.txt Tarnwick.exe tarnwick-cli.exe calibration-sample.csv ${standIn}
    DEPENDS tarnwick tarnwick-cli ${CMAKE_SOURCE_DIR}/cli/calibration-sample.csv quorvix
            quorvix-sim ${guide} ${standInNote}
    COMMENT "Zip of the Windows build")
add_custom_target(windows-zip ALL DEPENDS ${TARNWICK_ZIP})
