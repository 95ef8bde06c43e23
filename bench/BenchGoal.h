// One line per goal in a form bench/run.sh gathers into its table of goals, beside the
// program's own words: "GOAL|measure|figure|baseline in the same run|target|met or missed".
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>

inline std::string Fmt(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

inline void PrintGoal(const std::string& measure, const std::string& figure, const std::string& baseline,
                      const std::string& target, bool met) {
    std::printf("GOAL|%s|%s|%s|%s|%s\n", measure.c_str(), figure.c_str(), baseline.c_str(), target.c_str(),
                met ? "met" : "missed");
    std::fflush(stdout);
}
