// Fuzz target: the settings file, text to the table's values or an error; a loaded
// table lists, and takes overrides of each of its own values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Log.h"
#include "core/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Log::SetEchoToStderr(false);
    Settings settings;
    if (!settings.LoadText(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json").empty())
        return 0;
    for (const Settings::Listed& row : settings.List())
        if (!settings.Override(row.name + "=" + row.value).empty()) __builtin_trap();
    return 0;
}
