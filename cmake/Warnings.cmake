# Warnings for the project's own targets; CI turns them into errors.
option(TARNWICK_WERROR "Treat compiler warnings as errors" OFF)

function(tarnwick_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(TARNWICK_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
