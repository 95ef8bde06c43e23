// Test entry point: the log echo is muted so test output stays readable;
// captures still see every line.
#include <gtest/gtest.h>

#include "core/Log.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Log::SetEchoToStderr(false);
    return RUN_ALL_TESTS();
}
