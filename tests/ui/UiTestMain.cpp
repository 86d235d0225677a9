// The main of every window-side test program. The build names the class's
// factory in TARNWICK_UI_TEST_FACTORY, one program per class, so that
// `ctest -R <class>` picks a class and `<class> <function>` runs one function.
#include "UiTests.h"

#ifndef TARNWICK_UI_TEST_FACTORY
#error "TARNWICK_UI_TEST_FACTORY names the test class's factory"
#endif

int main(int argc, char** argv) {
    return tarnwick::test::runUiTest(argc, argv, tarnwick::test::TARNWICK_UI_TEST_FACTORY);
}
