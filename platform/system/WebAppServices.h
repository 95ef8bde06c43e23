// Application services in the browser: addresses open in a new tab, quitting leaves the page
// as it is (a page cannot close itself), the frame-rate target and the event record as on
// the desktop.
#pragma once
#include <string>
#include <vector>

#include "core/IAppServices.h"

class WebAppServices : public IAppServices {
public:
    static constexpr const char* DefaultApplicationId = "com.missiondrive.game";

    explicit WebAppServices(PlatformProfile profile) : profile_(profile) {}

    PlatformProfile Profile() const override { return profile_; }
    std::string ApplicationId() const override { return DefaultApplicationId; }
    // http and https addresses open in a new tab with no way back into the game's page; a
    // market address has no handler in a browser, so it is recorded and logged only.
    // Anything else is refused, as on the desktop.
    bool OpenUrl(const std::string& url) override;
    void Quit() override;
    bool QuitRequested() const override { return quitRequested_; }
    void SetTargetFrameRate(int fps) override { targetFrameRate_ = fps; }
    int TargetFrameRate() const override { return targetFrameRate_; }
    const std::vector<AppEvent>& Events() const override { return events_; }

private:
    PlatformProfile profile_;
    bool quitRequested_ = false;
    int targetFrameRate_ = 60;
    std::vector<AppEvent> events_;
};
