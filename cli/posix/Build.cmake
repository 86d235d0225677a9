# Installed beside the library under a prefix of one's own, as the window.
file(RELATIVE_PATH libraryFromProgram /prefix/${CMAKE_INSTALL_BINDIR}
     /prefix/${CMAKE_INSTALL_LIBDIR})
set_target_properties(tarnwick-cli PROPERTIES INSTALL_RPATH "$ORIGIN/${libraryFromProgram}")
install(TARGETS tarnwick-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tarnwick-cli)
install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
        file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}/usr/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:tarnwick-cli>\")
    endif()" COMPONENT tarnwick-cli)
set(sampleDir ${CMAKE_INSTALL_DATADIR}/doc/tarnwick-cli)
