# Under Wine, tarnwick-cli.exe with our Quorvix.dll beside it.
target_compile_definitions(cli-tests PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
# tarnwick-cli.exe finds our Quorvix.dll beside itself.
tarnwick_standin_beside(quorvix-beside-tarnwick-cli ${CMAKE_BINARY_DIR}/cli tarnwick-cli)
# tarnwick-cli.exe in front of a library that is not the stand-in: a copy in a
# folder of its own with the meddling Quorvix.dll beside it, and the stand-in
# beside both as QuorvixStandin.dll, which the meddling library loads.
set(anotherDir ${CMAKE_CURRENT_BINARY_DIR}/another-library)
set(anotherFiles ${anotherDir}/tarnwick-cli.exe ${anotherDir}/Quorvix.dll
                 ${anotherDir}/QuorvixStandin.dll)
add_custom_command(OUTPUT ${anotherFiles}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:tarnwick-cli>
            ${anotherDir}/tarnwick-cli.exe
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:quorvix-meddling>
            ${anotherDir}/Quorvix.dll
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:quorvix>
            ${anotherDir}/QuorvixStandin.dll
    DEPENDS tarnwick-cli quorvix quorvix-meddling
    COMMENT "tarnwick-cli.exe beside the meddling Quorvix.dll")
add_custom_target(another-library-beside-tarnwick-cli DEPENDS ${anotherFiles})
add_dependencies(cli-tests another-library-beside-tarnwick-cli)
target_sources(cli-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/windows/AnotherLibrary.cpp)
target_compile_definitions(cli-tests PRIVATE
    ANOTHER_LIBRARY_CLI_PATH="${anotherDir}/tarnwick-cli.exe")
# Under Wine there is no Windows ssh-keygen: a Windows program in its place,
# which tarnwick-cli.exe starts as it would start ssh-keygen.exe (the tests
# name it in TARNWICK_SSH_KEYGEN), runs Debian's through device-leash.
add_executable(ssh-keygen-bridge ${CMAKE_CURRENT_SOURCE_DIR}/windows/KeygenBridge.cpp)
target_link_libraries(ssh-keygen-bridge PRIVATE tarnwick-test-support tarnwick-program-entry)
target_compile_definitions(ssh-keygen-bridge PRIVATE LINUX_PROGRAM="/usr/bin/ssh-keygen")
tarnwick_warnings(ssh-keygen-bridge)
add_dependencies(cli-tests ssh-keygen-bridge)
target_compile_definitions(cli-tests PRIVATE SSH_KEYGEN_PATH="$<TARGET_FILE:ssh-keygen-bridge>")
tarnwick_add_windows_test(cli-tests)
