// Browser application services: the desktop's address check, then window.open.
#include "platform/system/WebAppServices.h"

#include <emscripten.h>

#include <algorithm>

#include "core/Log.h"
#include "platform/web/UrlScheme.h"

// clang-format off
EM_JS(int, game_web_open_tab, (const char* url), {
    // noopener: the opened page gets no handle on the game's window.
    const opened = window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
    return opened === null ? 0 : 1;
});
// clang-format on

namespace {
bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}
}  // namespace

bool WebAppServices::OpenUrl(const std::string& url) {
    const bool openable = UrlScheme::IsOneOf(url, {"http://", "https://", "market://"}) &&
                          std::none_of(url.begin(), url.end(), IsControl);
    if (!openable) {
        std::string shown = url;
        std::replace_if(shown.begin(), shown.end(), IsControl, '?');
        Log::Error("OpenUrl refused '" + shown + "': only http, https and market addresses are opened");
        return false;
    }
    events_.push_back(AppEvent{AppEvent::Kind::OpenUrl, url});
    if (!UrlScheme::IsOneOf(url, {"http://", "https://"})) {
        Log::Info("OpenUrl: a browser has no store app to open '" + url + "' in");
        return true;
    }
    // A blocked pop-up opens nothing; the address still counts as handed on, as on a phone
    // whose player dismisses the chooser.
    if (game_web_open_tab(url.c_str()) == 0) Log::Info("OpenUrl: the browser blocked the new tab");
    return true;
}

void WebAppServices::Quit() {
    quitRequested_ = true;
    events_.push_back(AppEvent{AppEvent::Kind::Quit, {}});
    Log::Info("Quit: a web page cannot close itself; the game stays on its last screen");
}
