// Configuration the game reads rather than scene data: web addresses, store hosts, caps,
// the sandbox ad network's behaviour. Every setting is a row of core/SettingsTable.h and is
// read through its typed accessor (Settings::Of(engine).AdsSandboxFill()); the settings file
// (assets/settings.json) and "--set NAME=VALUE" change values of those rows only.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/SettingsTable.h"

class Engine;

enum class SettingType { Bool, Int, Number, Text };

template <SettingType>
struct SettingValueOf;
template <>
struct SettingValueOf<SettingType::Bool> {
    using type = bool;
};
template <>
struct SettingValueOf<SettingType::Int> {
    using type = int;
};
template <>
struct SettingValueOf<SettingType::Number> {
    using type = double;
};
template <>
struct SettingValueOf<SettingType::Text> {
    using type = std::string;
};

enum class SettingId : int {
#define GAME_SETTING_ID(id, name, kind, fallback, help) id,
    GAME_SETTINGS(GAME_SETTING_ID)
#undef GAME_SETTING_ID
};

// The C++ type of a setting's value, by its row.
template <SettingId>
struct SettingOf;
#define GAME_SETTING_OF(id, name, kind, fallback, help)       \
    template <>                                               \
    struct SettingOf<SettingId::id> {                         \
        using type = SettingValueOf<SettingType::kind>::type; \
    };
GAME_SETTINGS(GAME_SETTING_OF)
#undef GAME_SETTING_OF

class Settings {
public:
    using Value = std::variant<bool, int, double, std::string>;

    struct Row {
        SettingId id;
        const char* name;
        SettingType type;
        Value fallback;
        const char* help;
    };
    static std::span<const Row> Rows();
    static const Row* FindRow(std::string_view name);

    // Every setting at its row's default.
    Settings();

    // Reads a settings file: a JSON object of setting name to value, each a row of the table
    // with a value of the row's type. Returns the error ("FILE: at /NAME: reason"), empty on
    // success; on error nothing changes. Settings the file leaves out keep their values.
    std::string LoadFile(const std::string& path);
    std::string LoadText(const std::string& text, const std::string& file = "settings.json");

    // "NAME=VALUE" for a row of the table; the value is read as the row's type (true/false,
    // a whole number, a number, or any text). Returns the error, empty on success.
    std::string Override(std::string_view assignment);

#define GAME_SETTING_ACCESSOR(id, name, kind, fallback, help)                                         \
    const SettingOf<SettingId::id>::type& id() const {                                                \
        return std::get<SettingOf<SettingId::id>::type>(values_[static_cast<size_t>(SettingId::id)]); \
    }
    GAME_SETTINGS(GAME_SETTING_ACCESSOR)
#undef GAME_SETTING_ACCESSOR

    // Where the cross-promotion list comes from: promo.fetchURL, or the bundled server on
    // promo.port when that is empty.
    std::string PromoListAddress() const;

    // Every setting in the table's order, its value as it would be written on the command line.
    struct Listed {
        std::string name;
        std::string value;
        const char* help;
    };
    std::vector<Listed> List() const;

    // Tests and tools change a setting directly, with a value of its own type.
    template <SettingId Id>
    void Set(typename SettingOf<Id>::type value) {
        values_[static_cast<size_t>(Id)] = std::move(value);
    }

    // The engine's settings; an engine without a settings service gets the defaults.
    static Settings& Of(Engine& engine);

private:
    std::vector<Value> values_;
};
