// The exit status of a run stopped by a sanitizer report (memory error, undefined
// behaviour, leak), kept apart from the statuses the game gives on purpose
// (1: a scene or scenario with errors, 2: a refused command line or file).
#pragma once

inline constexpr int kSanitizerExitCode = 86;
static_assert(kSanitizerExitCode != 0 && kSanitizerExitCode != 1 && kSanitizerExitCode != 2);
