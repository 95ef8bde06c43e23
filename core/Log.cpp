// Log sinks: stderr echo plus the live captures.
#include "core/Log.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {
struct LogState {
    int64_t frame = 0;
    bool echo = true;
    std::vector<LogCapture*> captures;
};
LogState& State() {
    static LogState state;
    return state;
}
}  // namespace

void Log::Info(std::string_view text) {
    Write(LogLevel::Info, text);
}
void Log::Error(std::string_view text) {
    Write(LogLevel::Error, text);
}

void Log::Write(LogLevel level, std::string_view text) {
    auto& s = State();
    if (s.echo) {
        std::fprintf(stderr, "[%s] %.*s\n", level == LogLevel::Error ? "error" : "info",
                     static_cast<int>(text.size()), text.data());
    }
    for (LogCapture* c : s.captures) {
        if (c->lines_.size() < c->limit_)
            c->lines_.push_back(LogLine{s.frame, level, std::string(text)});
        else
            ++c->dropped_;
    }
}

void Log::SetFrame(int64_t frame) {
    State().frame = frame;
}
void Log::SetEchoToStderr(bool echo) {
    State().echo = echo;
}

LogCapture::LogCapture() {
    State().captures.push_back(this);
}
LogCapture::~LogCapture() {
    auto& c = State().captures;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

bool LogCapture::Contains(std::string_view fragment) const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const LogLine& l) { return l.text.find(fragment) != std::string::npos; });
}

std::string NumberText(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}
