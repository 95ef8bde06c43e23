// Application services in the browser: addresses open in a new tab, quitting leaves the page
// as it is (a page cannot close itself), the rest as on the desktop.
#pragma once
#include "platform/system/DesktopAppServices.h"

class WebAppServices : public IAppServices {
public:
    explicit WebAppServices(PlatformProfile profile);

    PlatformProfile Profile() const override { return checked_.Profile(); }
    std::string ApplicationId() const override { return checked_.ApplicationId(); }
    // http and https addresses open in a new tab with no way back into the game's page; a
    // market address has no handler in a browser, so it is recorded and logged only.
    bool OpenUrl(const std::string& url) override;
    void Quit() override { checked_.Quit(); }
    bool QuitRequested() const override { return checked_.QuitRequested(); }
    void SetTargetFrameRate(int fps) override { checked_.SetTargetFrameRate(fps); }
    int TargetFrameRate() const override { return checked_.TargetFrameRate(); }
    const std::vector<AppEvent>& Events() const override { return checked_.Events(); }

private:
    // The desktop services in recorded mode: the same address checks and event record.
    DesktopAppServices checked_;
};
