# Installed beside the library under a prefix of one's own, as the window.
file(RELATIVE_PATH libraryFromProgram /prefix/${CMAKE_INSTALL_BINDIR}
     /prefix/${CMAKE_INSTALL_LIBDIR})
# In the build, the stand-in's folder, relative as installed: a copy of the
# program elsewhere finds no library.
file(RELATIVE_PATH standInFromProgram ${CMAKE_CURRENT_BINARY_DIR} ${PROJECT_BINARY_DIR}/quorvix)
set_target_properties(tarnwick-cli PROPERTIES INSTALL_RPATH "$ORIGIN/${libraryFromProgram}"
                      BUILD_RPATH "$ORIGIN/${standInFromProgram}")
add_dependencies(tarnwick-cli quorvix)
install(TARGETS tarnwick-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tarnwick-cli)
install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
        file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}/usr/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:tarnwick-cli>\")
    endif()" COMPONENT tarnwick-cli)
set(sampleDir ${CMAKE_INSTALL_DATADIR}/doc/tarnwick-cli)
