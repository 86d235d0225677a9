# Debian packages from this build, made with `cpack` in the build folder:
#
#   tarnwick         the program, its desktop entry and its icons
#   tarnwick-cli     the command line, its manual page and the sample file:
#                    no toolkit, for a bench or a build server without a desktop
#   quorvix-standin  our stand-in libquorvix.so and the simulated device
#
# Both programs need a device library, named by the virtual package libquorvix.
# The stand-in provides it, and so would the device's own library package; the
# stand-in conflicts with any other provider, so the two never lie side by side
# and nobody takes the stand-in for the device's library. The version is the
# project's, set once in the root CMakeLists.txt.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(TARNWICK_PACKAGE_MAINTAINER "Tarnwick maintainers <tarnwick@example.org>"
    CACHE STRING "Maintainer named in the Debian packages")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARNWICK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/CPackProjectConfig.cmake)
# Each package's copyright and lintian overrides, which a prefix install leaves out.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/PackageOnlyFiles.cmake)

# One package per install component.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tarnwick tarnwick-cli quorvix-standin)
set(CPACK_COMPONENTS_GROUPING IGNORE)

# Library dependencies as dpkg-shlibdeps finds them. libquorvix.so is ours and
# no installed package's, so it is looked up in the build and named by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${PROJECT_BINARY_DIR}/quorvix")

set(CPACK_DEBIAN_TARNWICK_PACKAGE_NAME tarnwick)
set(CPACK_DEBIAN_TARNWICK_PACKAGE_SECTION electronics)
# The window needs Qt's X11 platform plugin, which its library packages leave
# out; its designed font and the scalable face that stands in at other scales.
# The command line comes with it, of the same version.
set(CPACK_DEBIAN_TARNWICK_PACKAGE_DEPENDS
    "libquorvix, tarnwick-cli (= ${PROJECT_VERSION}), qt6-qpa-plugins, fonts-wine, fonts-liberation | fonts-liberation2")
set(CPACK_COMPONENT_TARNWICK_DESCRIPTION
    "calibrate a network analog input device by hand
Tarnwick writes a scale and an offset for each of the eight input ranges of a
network-attached analog input device, exactly as typed, and reports the
outcome in its window's caption. It reaches the device through the device's
client library (virtual package libquorvix).")

set(CPACK_DEBIAN_TARNWICK-CLI_PACKAGE_NAME tarnwick-cli)
set(CPACK_DEBIAN_TARNWICK-CLI_PACKAGE_SECTION electronics)
# What dpkg-shlibdeps finds (the C++ runtime) and the device library: no toolkit.
set(CPACK_DEBIAN_TARNWICK-CLI_PACKAGE_DEPENDS libquorvix)
# Until 1.1.0 the command came in the tarnwick package: an upgrade moves it.
set(CPACK_DEBIAN_TARNWICK-CLI_PACKAGE_REPLACES "tarnwick (<< 1.1.0)")
set(CPACK_DEBIAN_TARNWICK-CLI_PACKAGE_BREAKS "tarnwick (<< 1.1.0)")
set(CPACK_COMPONENT_TARNWICK-CLI_DESCRIPTION
    "calibrate a network analog input device from the command line
tarnwick-cli checks a calibration file (a scale and an offset per input range,
in CSV) and writes it into a network-attached analog input device, converting
each entry exactly as Tarnwick's window does. It needs no display and no
toolkit; it reaches the device through the device's client library (virtual
package libquorvix).")

set(CPACK_DEBIAN_QUORVIX-STANDIN_PACKAGE_NAME quorvix-standin)
set(CPACK_DEBIAN_QUORVIX-STANDIN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_QUORVIX-STANDIN_PACKAGE_PROVIDES libquorvix)
set(CPACK_DEBIAN_QUORVIX-STANDIN_PACKAGE_CONFLICTS libquorvix)
set(CPACK_DEBIAN_QUORVIX-STANDIN_PACKAGE_REPLACES libquorvix)
# A trigger refreshes the loader's cache once for all packages; postinst and
# postrm only stand in place of CPack's own, which would run ldconfig each
# time. preinst refuses to install over a libquorvix.so that no package owns.
set(TARNWICK_STANDIN_LIBDIR /usr/${CMAKE_INSTALL_LIBDIR})
configure_file(${PROJECT_SOURCE_DIR}/packaging/quorvix-standin/preinst.in
               ${PROJECT_BINARY_DIR}/packaging/quorvix-standin/preinst @ONLY)
set(CPACK_DEBIAN_QUORVIX-STANDIN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/quorvix-standin/triggers
    ${PROJECT_BINARY_DIR}/packaging/quorvix-standin/preinst
    ${PROJECT_SOURCE_DIR}/packaging/quorvix-standin/postinst
    ${PROJECT_SOURCE_DIR}/packaging/quorvix-standin/postrm)
set(CPACK_DEBIAN_QUORVIX-STANDIN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_QUORVIX-STANDIN_DESCRIPTION
    "stand-in device library and simulated device for Tarnwick
Not the device maker's library: a libquorvix.so of Tarnwick's own with the
same three functions, which talks only to quorvix-sim, a simulated device on
this machine, for trying Tarnwick out and testing it without a device. Start
quorvix-sim first, in a terminal, then connect from Tarnwick to the address
it opens with. Remove this package when installing the device's own library.")

include(CPack)
