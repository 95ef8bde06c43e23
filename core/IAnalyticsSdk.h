// The analytics SDK as the game sees it: initialisation, design events and ad events.
#pragma once
#include <string>

// Declares the abstract calls for starting analytics and reporting design and ad events, plus two
// enums that classify an ad event. The inline name functions turn those enums into fixed text for
// code that needs strings.
enum class AnalyticsAdAction { FailedShow, Show, Clicked, Undefined };
enum class AnalyticsAdType { Interstitial, RewardedVideo, Banner };

inline const char* AnalyticsAdActionName(AnalyticsAdAction action) {
    switch (action) {
        case AnalyticsAdAction::FailedShow:
            return "failed-show";
        case AnalyticsAdAction::Show:
            return "show";
        case AnalyticsAdAction::Clicked:
            return "clicked";
        case AnalyticsAdAction::Undefined:
            return "undefined";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; Undefined has its
    // own name above. Without a default case, compilers can warn when a new enumerator is not
    // handled.
    return "unknown";
}

inline const char* AnalyticsAdTypeName(AnalyticsAdType type) {
    switch (type) {
        case AnalyticsAdType::Interstitial:
            return "interstitial";
        case AnalyticsAdType::RewardedVideo:
            return "rewarded-video";
        case AnalyticsAdType::Banner:
            return "banner";
    }
    return "unknown";
}

class IAnalyticsSdk {
public:
    // Virtual so that deleting an implementation through this interface runs its own destructor.
    virtual ~IAnalyticsSdk() = default;
    virtual void Initialize() = 0;
    virtual void NewDesignEvent(const std::string& eventName, float eventValue) = 0;
    virtual void NewAdEvent(AnalyticsAdAction action, AnalyticsAdType adType, const std::string& adSdkName,
                            const std::string& adPlacement) = 0;
};
