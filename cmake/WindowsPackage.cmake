# The zip of a Windows build: Tarnwick.exe at the top, and our stand-in
# Quorvix.dll with the simulated device, quorvix-sim.exe, in a folder whose name says what it is, so that nobody takes it
# for the device's own library. Made with every build, as
# Tarnwick-VERSION-windows-ARCH.zip in the build folder.

set(TARNWICK_ZIP
    ${CMAKE_BINARY_DIR}/Tarnwick-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR}.zip)
set(stage ${CMAKE_BINARY_DIR}/zip-stage)
set(standIn quorvix-standin)
# Debugging information stays in the build folder; the zip gets stripped copies.
find_program(TARNWICK_MINGW_STRIP ${TARNWICK_MINGW_TRIPLE}-strip REQUIRED)

add_custom_command(OUTPUT ${TARNWICK_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/${standIn}
    COMMAND ${TARNWICK_MINGW_STRIP} -o ${stage}/Tarnwick.exe $<TARGET_FILE:tarnwick>
    COMMAND ${TARNWICK_MINGW_STRIP} -o ${stage}/${standIn}/Quorvix.dll $<TARGET_FILE:quorvix>
    COMMAND ${TARNWICK_MINGW_STRIP} -o ${stage}/${standIn}/quorvix-sim.exe
            $<TARGET_FILE:quorvix-sim>
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/windows/STAND-IN.txt
            ${stage}/${standIn}/README.txt
    COMMAND ${CMAKE_COMMAND} -E rm -f ${TARNWICK_ZIP}
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage}
            ${CMAKE_COMMAND} -E tar cf ${TARNWICK_ZIP} --format=zip
            Tarnwick.exe ${standIn}
    DEPENDS tarnwick quorvix quorvix-sim ${CMAKE_SOURCE_DIR}/packaging/windows/STAND-IN.txt
    COMMENT "Zip of the Windows build")
add_custom_target(windows-zip ALL DEPENDS ${TARNWICK_ZIP})
