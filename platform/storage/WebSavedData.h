// The browser's saved-data folder: a folder of the page's memory file system backed by
// IndexedDB, read in once before the game starts and written out by Mirror().
#pragma once
#include <functional>
#include <string>

namespace WebSavedData {
// Mounts `dir` on IndexedDB and reads what an earlier visit saved; `ready` runs once that is
// done (with an empty text) or has failed (with the reason: the game then starts afresh).
void Load(const std::string& dir, std::function<void(const std::string& error)> ready);
// Copies the folder out to IndexedDB, one copy at a time; a call during a copy runs once more.
void Mirror();
}  // namespace WebSavedData
