// Analytics as JSON lines in the data folder, bounded and rotated.
#include "platform/ads/JsonLinesAnalytics.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "core/CheckedFile.h"
#include "core/Json.h"
#include "core/Log.h"

namespace {
std::string UtcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

// The length of the file up to and including its last newline: what is left of it
// once a torn last line is cut off.
off_t WholeLinesLength(int fd, off_t size) {
    char buf[4096];
    for (off_t end = size; end > 0;) {
        const off_t start = end > static_cast<off_t>(sizeof buf) ? end - static_cast<off_t>(sizeof buf) : 0;
        const ssize_t n = ::pread(fd, buf, static_cast<size_t>(end - start), start);
        if (n <= 0) return size;  // unreadable: leave it as it is
        for (ssize_t i = n - 1; i >= 0; --i)
            if (buf[i] == '\n') return start + i + 1;
        end = start;
    }
    return 0;
}
}  // namespace

JsonLinesAnalytics::JsonLinesAnalytics(std::string dataDir, size_t maxBytes)
    : dir_(std::move(dataDir)), maxBytes_(maxBytes < 256 ? 256 : maxBytes) {
    if (!dir_.empty()) path_ = (std::filesystem::path(dir_) / kFileName).string();
}

JsonLinesAnalytics::~JsonLinesAnalytics() {
    CloseFile();
}

void JsonLinesAnalytics::CloseFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void JsonLinesAnalytics::Initialize() {
    ++initializations_;
}

void JsonLinesAnalytics::NewDesignEvent(const std::string& eventName, float eventValue) {
    Write({{"event", "design"}, {"name", eventName}, {"value", eventValue}});
}

void JsonLinesAnalytics::NewAdEvent(AnalyticsAdAction action, AnalyticsAdType adType,
                                    const std::string& adSdkName, const std::string& adPlacement) {
    Write({{"event", "ad"},
           {"action", AnalyticsAdActionName(action)},
           {"adType", AnalyticsAdTypeName(adType)},
           {"network", adSdkName},
           {"placement", adPlacement}});
}

bool JsonLinesAnalytics::OpenFile() {
    if (fd_ >= 0) return true;
    if (path_.empty() || failed_) return false;
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    std::string error;
    fd_ = CheckedFile::OpenForAppend(path_, error);
    if (fd_ < 0) {
        failed_ = true;
        Log::Error("analytics: cannot write " + error + "; events are kept in memory only");
        return false;
    }
    struct stat st {};
    const off_t size = ::fstat(fd_, &st) == 0 ? st.st_size : 0;
    const off_t whole = size > 0 ? WholeLinesLength(fd_, size) : 0;
    if (whole < size) {
        if (::ftruncate(fd_, whole) == 0)
            Log::Info("analytics: cut off a torn last line (" + std::to_string(size - whole) + " bytes) of " +
                      path_);
        else
            Log::Error("analytics: cannot cut off the torn last line of " + path_);
    }
    fileBytes_ = static_cast<size_t>(whole < size ? whole : size);
    return true;
}

void JsonLinesAnalytics::Write(nlohmann::json event) {
    events_.push_back(event);
    if (events_.size() > kKeptInMemory) {
        events_.pop_front();
        ++firstKept_;
    }
    if (!OpenFile()) return;
    nlohmann::json line = {{"time", UtcNow()}};
    line.update(event);
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (fileBytes_ > 0 && fileBytes_ + text.size() > maxBytes_) {
        // Keep one older file beside the current one: the last two limits' worth at most.
        CloseFile();
        std::error_code ec;
        std::filesystem::rename(path_, (std::filesystem::path(dir_) / kRotatedName), ec);
        if (ec) Log::Error("analytics: cannot rotate " + path_ + ": " + ec.message());
        if (!OpenFile()) return;
        if (ec) {
            // The old file is still there: start it over rather than grow past the limit.
            CloseFile();
            std::string error;
            fd_ = CheckedFile::OpenForReplace(path_, error);
            if (fd_ < 0) {
                failed_ = true;
                Log::Error("analytics: cannot write " + error + "; events are kept in memory only");
                return;
            }
        }
        fileBytes_ = 0;
    }
    // One write per line, unbuffered, so a crash loses no reported event and a line
    // is never split between two writes.
    std::string error;
    if (!CheckedFile::WriteAll(fd_, text.data(), text.size(), error)) {
        Log::Error("analytics: writing " + path_ + " failed (" + error + "); events are kept in memory only");
        // Whatever part of the line got out is cut off now, not left for the next run to append to.
        if (::ftruncate(fd_, static_cast<off_t>(fileBytes_)) != 0)
            Log::Error("analytics: cannot trim " + path_);
        CloseFile();
        failed_ = true;
        return;
    }
    fileBytes_ += text.size();
}
