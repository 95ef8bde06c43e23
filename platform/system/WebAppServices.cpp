// Browser application services: the desktop checks, then window.open for web addresses.
#include "platform/system/WebAppServices.h"

#include <emscripten.h>

#include "core/Log.h"
#include "platform/web/UrlScheme.h"

EM_JS(int, game_web_open_tab, (const char* url), {
    // noopener: the opened page gets no handle on the game's window.
    const opened = window.open(UTF8ToString(url), '_blank', 'noopener,noreferrer');
    return opened == = null ? 0 : 1;
});

WebAppServices::WebAppServices(PlatformProfile profile)
    : checked_(profile, DesktopAppServices::DefaultApplicationId, DesktopAppServices::Mode::Recorded) {}

bool WebAppServices::OpenUrl(const std::string& url) {
    if (!checked_.OpenUrl(url)) return false;
    if (!UrlScheme::IsOneOf(url, {"http://", "https://"})) {
        Log::Info("OpenUrl: a browser has no store app to open '" + url + "' in");
        return true;
    }
    // A blocked pop-up opens nothing; the address still counts as handed on, as on a phone
    // whose user dismisses the chooser.
    if (game_web_open_tab(url.c_str()) == 0) Log::Info("OpenUrl: the browser blocked the new tab");
    return true;
}
