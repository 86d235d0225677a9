// A property that a fuzz target checks: when it does not hold, say which and stop,
// so libFuzzer saves the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace tarnwick::fuzz {

inline void check(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}

} // namespace tarnwick::fuzz
