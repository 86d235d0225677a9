# In each package's own doc folder.
set(platform linux)
set(guideDir ${CMAKE_INSTALL_DATADIR}/doc/tarnwick)
set(standInNoteDir ${CMAKE_INSTALL_DATADIR}/doc/quorvix-standin)

# The manual pages, with the project's version and the range table's count
# and codes, compressed as man finds them and as Debian packages carry them.
set(VERSION ${PROJECT_VERSION})
include(${PROJECT_SOURCE_DIR}/cmake/RangeTable.cmake)
foreach(page tarnwick tarnwick-cli quorvix-sim)
    configure_file(${page}.1 ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1 @ONLY)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz
        COMMAND gzip -9n -c ${page}.1 > ${page}.1.gz
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/man
        DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1
        COMMENT "Manual page ${page}(1)")
    list(APPEND pages ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz)
endforeach()
add_custom_target(manual-pages ALL DEPENDS ${pages})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/tarnwick.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tarnwick)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/tarnwick-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tarnwick-cli)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/quorvix-sim.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT quorvix-standin)

# The command line's package stands alone on a bench without a desktop: it
# carries the guide's parts that its command needs, without the window's.
set(cliGuide ${CMAKE_CURRENT_BINARY_DIR}/tarnwick-cli/README.txt)
tarnwick_text_guide(guide linux ${cliGuide}
                    "Calibration files and the command line|Addresses|Connect codes|Update codes")
add_custom_target(cli-guide ALL DEPENDS ${cliGuide})
install(FILES ${cliGuide} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnwick-cli
        COMPONENT tarnwick-cli)
