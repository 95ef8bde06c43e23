// The analytics backend: every event becomes one JSON line in analytics.jsonl in
// the data folder, so a person can read what the game reported. The file is
// bounded: past its size limit it moves to analytics.1.jsonl and a new one starts.
// Each line is one append, and a line cut short (a full disk, a crash) is trimmed
// when the file is opened again, so every line in it is a whole event.
#pragma once
#include <cstddef>
#include <deque>
#include <nlohmann/json.hpp>
#include <string>

#include "core/IAnalyticsSdk.h"

class JsonLinesAnalytics : public IAnalyticsSdk {
public:
    static constexpr size_t kDefaultMaxBytes = 1024 * 1024;
    static constexpr const char* kFileName = "analytics.jsonl";
    static constexpr const char* kRotatedName = "analytics.1.jsonl";

    // An empty folder keeps the events in memory only (runs without a data folder).
    explicit JsonLinesAnalytics(std::string dataDir, size_t maxBytes = kDefaultMaxBytes);
    ~JsonLinesAnalytics() override;
    JsonLinesAnalytics(const JsonLinesAnalytics&) = delete;
    JsonLinesAnalytics& operator=(const JsonLinesAnalytics&) = delete;

    void Initialize() override;
    void NewDesignEvent(const std::string& eventName, float eventValue) override;
    void NewAdEvent(AnalyticsAdAction action, AnalyticsAdType adType, const std::string& adSdkName,
                    const std::string& adPlacement) override;

    int Initializations() const { return initializations_; }
    // The events of this run, as written (without the time stamp), numbered from 0.
    // Only the latest kKeptInMemory stay readable; older ones read as null.
    static constexpr size_t kKeptInMemory = 4096;
    size_t EventCount() const { return firstKept_ + events_.size(); }
    const nlohmann::json* EventAt(size_t index) const {
        return index >= firstKept_ && index < EventCount() ? &events_[index - firstKept_] : nullptr;
    }
    // The file written to; empty when events stay in memory.
    const std::string& FilePath() const { return path_; }

private:
    void Write(nlohmann::json event);
    bool OpenFile();
    void CloseFile();

    std::string dir_, path_;
    size_t maxBytes_;
    int fd_ = -1;
    size_t fileBytes_ = 0;
    bool failed_ = false;  // the folder cannot be written: said once, then memory only
    int initializations_ = 0;
    std::deque<nlohmann::json> events_;
    size_t firstKept_ = 0;
};
