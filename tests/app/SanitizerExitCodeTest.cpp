// A sanitizer report ends the process with its own status, so a script can tell a
// crash from a refusal (1: errors found, 2: refused input).
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/SanitizerExitCode.h"

namespace {

#ifdef GAME_SANITIZED
void ReadPastTheEnd() {
    auto bytes = std::make_unique<volatile char[]>(8);
    volatile size_t at = 8;
    std::printf("%d\n", bytes[at]);
}

void OverflowASignedInt() {
    volatile int big = INT_MAX;
    volatile int sum = big + 1;
    std::printf("%d\n", sum);
}
#endif

TEST(SanitizerExitCode, ReportsExitWithTheirOwnStatus) {
#ifndef GAME_SANITIZED
    GTEST_SKIP() << "built without the sanitizers";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReadPastTheEnd(), ::testing::ExitedWithCode(kSanitizerExitCode), "heap-buffer-overflow");
    EXPECT_EXIT(OverflowASignedInt(), ::testing::ExitedWithCode(kSanitizerExitCode),
                "signed integer overflow");
#endif
}

}  // namespace
