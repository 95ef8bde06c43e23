// IDBFS behind the saved-data folder, through the page's FS object.
#include "platform/storage/WebSavedData.h"

#include <emscripten.h>

#include <cstdlib>
#include <utility>

namespace {
std::function<void(const std::string&)>& Pending() {
    static std::function<void(const std::string&)> ready;
    return ready;
}
}  // namespace

// clang-format off
EM_JS(void, game_web_saved_data_load, (const char* dirPtr), {
    const dir = UTF8ToString(dirPtr);
    const report = (why) => {
        const len = lengthBytesUTF8(why) + 1;
        const ptr = _malloc(len);
        stringToUTF8(why, ptr, len);
        _game_web_saved_data_loaded(ptr);
    };
    try {
        FS.mkdirTree(dir);
        FS.mount(IDBFS, {}, dir);
    } catch (e) {
        report("the saved-data folder cannot be mounted: " + e);
        return;
    }
    FS.syncfs(true, (err) => report(err ? "saved progress cannot be read from IndexedDB: " + err : ""));
});
// clang-format on

// One copy at a time: a change while a copy runs asks for one more when it ends, so the last
// change always reaches IndexedDB. Module.gameSaves counts the finished copies (the browser
// test waits on it before reloading).
// clang-format off
EM_JS(void, game_web_saved_data_mirror, (), {
    if (Module.gameSaving) {
        Module.gameSaveAgain = true;
        return;
    }
    Module.gameSaving = true;
    const finished = (err) => {
        if (err) console.error("game: saving progress to IndexedDB failed", err);
        if (Module.gameSaveAgain) {
            Module.gameSaveAgain = false;
            FS.syncfs(false, finished);
            return;
        }
        Module.gameSaving = false;
        Module.gameSaves = (Module.gameSaves || 0) + 1;
    };
    FS.syncfs(false, finished);
});
// clang-format on

extern "C" EMSCRIPTEN_KEEPALIVE void game_web_saved_data_loaded(char* error) {
    const std::string why = error ? error : "";
    free(error);
    auto ready = std::exchange(Pending(), nullptr);
    if (ready) ready(why);
}

namespace WebSavedData {
void Load(const std::string& dir, std::function<void(const std::string& error)> ready) {
    Pending() = std::move(ready);
    game_web_saved_data_load(dir.c_str());
}

void Mirror() {
    game_web_saved_data_mirror();
}
}  // namespace WebSavedData
