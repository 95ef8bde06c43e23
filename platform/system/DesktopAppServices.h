// Application services on a desktop: the profile and identifier the game
// runs under, quitting, the frame-rate target, and opening web and store
// addresses with the desktop's handler (or only recording them, headless).
#pragma once
#include <string>
#include <vector>

#include "core/IAppServices.h"

class DesktopAppServices : public IAppServices {
public:
    enum class Mode {
        Recorded,  // headless runs and tests: addresses are checked and recorded, nothing is started
        System,    // a desk: addresses also go to the opener program
    };

    static constexpr const char* DefaultApplicationId = "com.missiondrive.game";
    static constexpr const char* DefaultOpener = "xdg-open";
    static constexpr int DefaultTargetFrameRate = 60;

    explicit DesktopAppServices(PlatformProfile profile, std::string applicationId = DefaultApplicationId,
                                Mode mode = Mode::Recorded);

    PlatformProfile Profile() const override { return profile_; }
    std::string ApplicationId() const override { return applicationId_; }
    Mode RunMode() const { return mode_; }

    // The address reaches the opener as one argument of its own, never
    // through a shell. Returns false when the address is refused or the
    // opener could not be started.
    bool OpenUrl(const std::string& url) override;
    void Quit() override;
    bool QuitRequested() const override { return quitRequested_; }
    void SetTargetFrameRate(int fps) override { targetFrameRate_ = fps; }
    int TargetFrameRate() const override { return targetFrameRate_; }
    const std::vector<AppEvent>& Events() const override { return events_; }

    // The program handed each address in System mode, found on PATH unless
    // it holds a slash.
    void SetOpener(std::string program) { opener_ = std::move(program); }
    const std::string& Opener() const { return opener_; }

    // Whether an address may be opened at all: http, https or market, in any
    // letter case, with something after the scheme and no control characters.
    static bool IsOpenableUrl(const std::string& url);

private:
    bool Launch(const std::string& url);

    PlatformProfile profile_;
    std::string applicationId_;
    Mode mode_;
    std::string opener_ = DefaultOpener;
    bool quitRequested_ = false;
    int targetFrameRate_ = DefaultTargetFrameRate;
    std::vector<AppEvent> events_;
};
