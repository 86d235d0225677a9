# The Debian packages.
add_test(NAME packages
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/PackageCheck.sh ${PROJECT_BINARY_DIR}
                 ${PROJECT_VERSION} ${PROJECT_BINARY_DIR}/package-check)
set_tests_properties(packages PROPERTIES TIMEOUT 300 RESOURCE_LOCK build-install)
