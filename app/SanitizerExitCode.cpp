// Default options of the address and undefined-behaviour sanitizers, read by their
// runtimes at start-up in builds that have them (and never called in builds that do
// not): a crash in `game validate` under CI must not read as "scene has errors".
// Options given in ASAN_OPTIONS / UBSAN_OPTIONS still win over these.
#include "app/SanitizerExitCode.h"

static_assert(kSanitizerExitCode == 86, "keep the option texts below in step with the constant");

extern "C" {
__attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "exitcode=86";
}
__attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
    return "exitcode=86:print_stacktrace=1";
}
}
