# Boost's headers, header-only: the calibration arithmetic takes its exact
# integers and rationals from Boost.Multiprecision. The cross builds must not
# see /usr/include, whose system headers are not their own, so the build gets
# a folder that holds only a link to the build machine's boost/ folder.
find_path(TARNWICK_BOOST_DIR boost/multiprecision/cpp_int.hpp PATHS /usr/include
          NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
if(NOT TARGET tarnwick-boost-headers)
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/boost-headers)
    file(CREATE_LINK ${TARNWICK_BOOST_DIR}/boost ${PROJECT_BINARY_DIR}/boost-headers/boost SYMBOLIC)
    add_library(tarnwick-boost-headers INTERFACE)
    target_include_directories(tarnwick-boost-headers SYSTEM INTERFACE
                               ${PROJECT_BINARY_DIR}/boost-headers)
    # No Boost library is linked: its headers alone, without auto-linking.
    # Boost's configuration takes thread_local as missing on 32-bit MinGW,
    # and Multiprecision then warns of an old C++ on every file; it uses no
    # thread_local, so the warning says nothing here.
    target_compile_definitions(tarnwick-boost-headers INTERFACE BOOST_ALL_NO_LIB
                               BOOST_MP_DISABLE_DEPRECATE_03_WARNING)
endif()
