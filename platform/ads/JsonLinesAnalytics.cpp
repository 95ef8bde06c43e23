// Analytics as JSON lines in the data folder, bounded and rotated.
#include "platform/ads/JsonLinesAnalytics.h"

#include <chrono>
#include <ctime>
#include <filesystem>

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
}  // namespace

JsonLinesAnalytics::JsonLinesAnalytics(std::string dataDir, size_t maxBytes)
    : dir_(std::move(dataDir)), maxBytes_(maxBytes < 256 ? 256 : maxBytes) {
    if (!dir_.empty()) path_ = (std::filesystem::path(dir_) / kFileName).string();
}

JsonLinesAnalytics::~JsonLinesAnalytics() {
    if (file_) std::fclose(file_);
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
    if (file_) return true;
    if (path_.empty() || failed_) return false;
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    file_ = std::fopen(path_.c_str(), "ab");
    if (!file_) {
        failed_ = true;
        Log::Error("analytics: cannot write " + path_ + "; events are kept in memory only");
        return false;
    }
    const auto size = std::filesystem::file_size(path_, ec);
    fileBytes_ = ec ? 0 : static_cast<size_t>(size);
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
        std::fclose(file_);
        file_ = nullptr;
        std::error_code ec;
        std::filesystem::rename(path_, (std::filesystem::path(dir_) / kRotatedName), ec);
        if (ec) Log::Error("analytics: cannot rotate " + path_ + ": " + ec.message());
        if (!OpenFile()) return;
        if (ec) {
            // The old file is still there: start it over rather than grow past the limit.
            std::fclose(file_);
            file_ = std::fopen(path_.c_str(), "wb");
            if (!file_) return;
        }
        fileBytes_ = 0;
    }
    // Flushed at once, so a crash loses no reported event.
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
        Log::Error("analytics: writing " + path_ + " failed; events are kept in memory only");
        std::fclose(file_);
        file_ = nullptr;
        failed_ = true;
        return;
    }
    fileBytes_ += text.size();
}
