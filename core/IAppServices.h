// Application services: which platform profile runs, the application
// identifier, opening URLs, quitting and the target frame rate.
#pragma once
#include <string>
#include <vector>

enum class PlatformProfile {
    Device,  // the shipped game, behaving as on the phone
    Editor,  // a level designer's run (--editor)
};

struct AppEvent {
    enum class Kind { OpenUrl, Quit };
    Kind kind;
    std::string detail;
};

class IAppServices {
public:
    virtual ~IAppServices() = default;
    virtual PlatformProfile Profile() const = 0;
    virtual std::string ApplicationId() const = 0;
    // Opens an http, https or market address with the system's handler;
    // anything else is refused and logged. Returns whether it was handed on.
    virtual bool OpenUrl(const std::string& url) = 0;
    virtual void Quit() = 0;
    virtual bool QuitRequested() const = 0;
    virtual void SetTargetFrameRate(int fps) = 0;
    virtual int TargetFrameRate() const = 0;
    // What was opened or asked for, in order (reports and tests).
    virtual const std::vector<AppEvent>& Events() const = 0;
};
