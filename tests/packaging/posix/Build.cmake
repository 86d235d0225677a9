# The Debian packages.
add_test(NAME packages
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/PackageCheck.sh ${PROJECT_BINARY_DIR}
                 ${PROJECT_VERSION} ${PROJECT_BINARY_DIR}/package-check)
set_tests_properties(packages PROPERTIES TIMEOUT 300 RESOURCE_LOCK build-install)
# Every program and library the build made, tests and benchmarks too, finds
# its libraries in folders of its own, never in the current one.
add_test(NAME run-paths COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/RunPathCheck.sh ${PROJECT_BINARY_DIR})
set_tests_properties(run-paths PROPERTIES TIMEOUT 120 RESOURCE_LOCK build-install)
