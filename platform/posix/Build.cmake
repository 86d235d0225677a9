# What a Linux build does where the systems differ, for every list: the same
# functions as platform/windows/Build.cmake, which the lists call without
# asking which system this is.

# Registers each GoogleTest test of TARGET as a test of its own, listed by
# running the program just before the tests run.
#
#   tarnwick_gtest(TARGET)
function(tarnwick_gtest target)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST)
endfunction()

# Only Windows programs carry a version resource.
function(tarnwick_version_resource target script)
endfunction()
