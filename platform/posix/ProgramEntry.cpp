/*
 * Passes the arguments after the program's name to programMain unchanged.
 */
#include "ProgramEntry.h"

int main(int argc, char** argv) {
    return tarnwick::platform::programMain(std::vector<std::string>(argv + 1, argv + argc));
}
