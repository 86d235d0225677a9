# Installed beside the library under a prefix of one's own, as the window.
file(RELATIVE_PATH libraryFromProgram /prefix/${CMAKE_INSTALL_BINDIR}
     /prefix/${CMAKE_INSTALL_LIBDIR})
# In the build, the stand-in's folder, relative as installed: a copy of the
# program elsewhere finds no library.
file(RELATIVE_PATH standInFromProgram ${CMAKE_CURRENT_BINARY_DIR} ${PROJECT_BINARY_DIR}/quorvix)
add_dependencies(tarnwick-cli quorvix)
install(TARGETS tarnwick-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tarnwick-cli)
include(${PROJECT_SOURCE_DIR}/cmake/RunPath.cmake)
tarnwick_run_path(tarnwick-cli BUILD "$ORIGIN/${standInFromProgram}"
                  INSTALL "$ORIGIN/${libraryFromProgram}"
                  DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tarnwick-cli)
set(sampleDir ${CMAKE_INSTALL_DATADIR}/doc/tarnwick-cli)
