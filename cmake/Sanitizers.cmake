# The address and undefined-behaviour sanitizers (clang), which the asan and
# fuzz presets turn on: every object is compiled and linked with them, and
# undefined behaviour stops the program at once. A fuzz build (TARNWICK_FUZZ)
# also gives every object libFuzzer's coverage instrumentation; only the fuzz
# targets link libFuzzer itself (fuzz/).
option(TARNWICK_SANITIZE "Build with the address and undefined-behaviour sanitizers (clang)" OFF)

if(TARNWICK_SANITIZE)
    set(sanitizers -fsanitize=address,undefined -fno-omit-frame-pointer
                   -fno-sanitize-recover=undefined)
    add_compile_options(${sanitizers})
    add_link_options(${sanitizers})
    if(TARNWICK_FUZZ)
        add_compile_options(-fsanitize=fuzzer-no-link)
    endif()
endif()
