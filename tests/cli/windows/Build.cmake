# Under Wine, tarnwick-cli.exe with our Quorvix.dll beside it.
target_compile_definitions(cli-tests PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
# tarnwick-cli.exe finds our Quorvix.dll beside itself.
tarnwick_standin_beside(quorvix-beside-tarnwick-cli ${CMAKE_BINARY_DIR}/cli tarnwick-cli)
tarnwick_add_windows_test(cli-tests)
