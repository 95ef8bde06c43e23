// Test entry point: the log echo is muted so test output stays readable;
// captures still see every line.
#include <gtest/gtest.h>

#include "core/Log.h"

#ifdef GAME_SANITIZED
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {
// Whether a test in this process drew offscreen: Mesa's software driver is mapped.
bool SoftwareGlDriverLoaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/dri/") != std::string::npos && line.find("_dri.so") != std::string::npos) return true;
    return false;
}
}  // namespace
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Log::SetEchoToStderr(false);
    const int result = RUN_ALL_TESTS();
#ifdef GAME_SANITIZED
    // The leak checker's scan crashes ("Tracer caught signal 11") in a process that holds Mesa's
    // software driver with its LLVM threads and thread-local data, under load. Such a process
    // (one that drew) ends here without the leak scan; address and undefined-behaviour checks
    // have run all along, and every process that did not draw keeps its leak check.
    if (SoftwareGlDriverLoaded()) {
        std::fflush(nullptr);
        _exit(result);
    }
    __lsan_do_leak_check();
#endif
    return result;
}
