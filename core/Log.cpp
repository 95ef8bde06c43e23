// Log sinks: stderr echo, the log file, and the live captures.
#include "core/Log.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {
// Keeps one log state for the whole process and passes each written line to the open file, to
// stderr and to the registered captures. Info and Error funnel into Write, which reads the
// switches, the frame number and the file that the setters leave in that state. Captures join and
// leave the list through their own lifetime. The state has no lock, so calls must not overlap
// between threads.
struct LogState {
    int64_t frame = 0;
    bool echo = true;
    bool echoInfo = true;
    std::string filePath;
    std::FILE* file = nullptr;
    std::vector<LogCapture*> captures;
    ~LogState() {
        if (file) std::fclose(file);
    }
};
LogState& State() {
    // Built on first use, so logging from another unit's static initialisers finds it ready.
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
    const char* tag = level == LogLevel::Error ? "error" : "info";
    if (s.file) {
        // The length is passed explicitly because a string_view need not end in a null byte.
        std::fprintf(s.file, "[%s] %.*s\n", tag, static_cast<int>(text.size()), text.data());
        std::fflush(s.file);  // nothing lost if the run dies
    }
    if (s.echo && (s.echoInfo || level != LogLevel::Info)) {
        std::fprintf(stderr, "[%s] %.*s\n", level == LogLevel::Error ? "error" : "info",
                     static_cast<int>(text.size()), text.data());
    }
    // Captures ignore the echo switches. With a limit of 2, five lines leave the first 2 stored
    // and 3 counted as dropped.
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
void Log::SetEchoInfo(bool echo) {
    State().echoInfo = echo;
}

void Log::SetFile(const std::string& path) {
    auto& s = State();
    if (path == s.filePath) return;
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    s.filePath = path;
    if (path.empty()) return;
    s.file = std::fopen(path.c_str(), "a");
    if (!s.file) {
        std::fprintf(stderr, "[error] cannot write the log file %s; logging to the terminal only\n",
                     path.c_str());
        // Clearing the path lets a later SetFile with the same name try again, where the equality
        // check above would otherwise return early.
        s.filePath.clear();
    }
}
const std::string& Log::FilePath() {
    return State().filePath;
}

LogCapture::LogCapture() {
    // The list holds a bare pointer, so the destructor must take it out again.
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
