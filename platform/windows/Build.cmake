# What a Windows build does where the systems differ, for every list: the same
# functions as platform/posix/Build.cmake, which the lists call without asking
# which system this is. Where its programs run, the Wine fixture and the
# version resource come from cmake/WindowsBuild.cmake.
include(${PROJECT_SOURCE_DIR}/cmake/WindowsBuild.cmake)

# Registers each GoogleTest test of TARGET for a run under Wine, or in the
# emulated machine (tarnwick_add_windows_test).
#
#   tarnwick_gtest(TARGET)
function(tarnwick_gtest target)
    tarnwick_add_windows_test(${target})
endfunction()
