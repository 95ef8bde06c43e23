// Test entry point: the log echo is muted so test output stays readable;
// captures still see every line.
#include <gtest/gtest.h>

#include "core/Log.h"

#ifdef GAME_SANITIZED
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Log::SetEchoToStderr(false);
    const int result = RUN_ALL_TESTS();
#ifdef GAME_SANITIZED
    // The leak check runs here, once the tests are over, instead of at exit: the GL driver's
    // exit handlers tear down threads of their own, and the checker's scan beside them has
    // crashed. Whatever leaked in a test has leaked by now; a leak still fails the run.
    __lsan_do_leak_check();
#endif
    return result;
}
