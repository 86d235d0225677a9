// argument-echo STATUS [WORDS...]: prints each word between brackets on a line
// of its own, then what came on standard input, then a line on standard
// error, and exits with STATUS; for the tests of a program run with its
// arguments and its input as given.
#include "ProgramEntry.h"

#include <cstdio>
#include <string>

namespace tarnwick::platform {

int programMain(const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::printf("[%s]\n", arguments[i].c_str());
    }
    for (int c; (c = std::getchar()) != EOF;) {
        std::putchar(c);
    }
    std::fflush(stdout);
    std::fputs("said on standard error\n", stderr);
    return arguments.empty() ? 0 : std::stoi(arguments[0]);
}

} // namespace tarnwick::platform
