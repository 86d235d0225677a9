/*
 * Hands the command line to runTarnwick() and returns its result as the exit code.
 */
#include "ProgramStart.h"

int main(int argc, char** argv) {
    return tarnwick::runTarnwick(argc, argv);
}
