// The runtime's log: informational and error lines to stderr, to the log file of
// the data folder, and to any capture sinks (tests and the scenario runner read those).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class LogLevel { Info, Error };

struct LogLine {
    int64_t frame = 0;
    LogLevel level = LogLevel::Info;
    std::string text;
};

class Log {
public:
    static void Info(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogLevel level, std::string_view text);
    // The frame number stamped on every line; the engine sets it each frame.
    static void SetFrame(int64_t frame);
    // Lines go to stderr unless muted (tests mute the echo, captures still see everything).
    static void SetEchoToStderr(bool echo);
    // Whether informational lines reach stderr too (errors always do while echoing); off,
    // they go only to the log file and the captures.
    static void SetEchoInfo(bool echo);
    // Every line is appended to this file from now on (an empty path closes it). A file that
    // cannot be opened is reported once on stderr and the log goes on without it.
    static void SetFile(const std::string& path);
    static const std::string& FilePath();
};

// A number as messages print it: the shortest form that reads back the same ("0.5", "12").
std::string NumberText(float value);

// Collects every log line written while it is alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<LogLine>& Lines() const { return lines_; }
    bool Contains(std::string_view fragment) const;
    void Clear() { lines_.clear(); }
    // Keeps at most `lines` lines; later ones are only counted.
    void SetLimit(size_t lines) { limit_ = lines; }
    size_t Dropped() const { return dropped_; }

private:
    friend class Log;
    std::vector<LogLine> lines_;
    size_t limit_ = static_cast<size_t>(-1);
    size_t dropped_ = 0;
};
