// Settings: the table's rows with their values, the settings file and per-run overrides.
#include "core/Settings.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include "core/CheckedFile.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/JsonText.h"
#include "core/NumberText.h"
#include "core/TypeRegistry.h"

namespace {
// Expands the settings table into rows and keeps one current value per row. SettingId and these
// rows come from the same macro in the same order, so an id cast to an index finds both the row
// and its entry in values_. Values start at the defaults, then change through LoadText for a whole
// file or Override for one assignment. Both convert to the row's type before storing, because the
// typed accessors use std::get, which throws if the variant holds another type.
const Settings::Row kRows[] = {
#define GAME_SETTING_ROW(id, name, kind, fallback, help) \
    {SettingId::id, name, SettingType::kind,             \
     Settings::Value(SettingValueOf<SettingType::kind>::type(fallback)), help},
    GAME_SETTINGS(GAME_SETTING_ROW)
#undef GAME_SETTING_ROW
};

std::string FormatValue(const Settings::Value& v) {
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (const int* i = std::get_if<int>(&v)) return std::to_string(*i);
    // Goes through Json for a compact number: 0.5 prints as 0.5, where std::to_string would give
    // 0.500000.
    if (const double* d = std::get_if<double>(&v)) return Json(*d).dump();
    return std::get<std::string>(v);
}

// A file's value in the row's type, or what the row wants instead.
const char* FromJson(const Json& value, SettingType type, Settings::Value& out) {
    switch (type) {
        case SettingType::Bool:
            if (!value.is_boolean()) return "wants true or false";
            out = value.get<bool>();
            return nullptr;
        case SettingType::Int: {
            constexpr long long kLeast = std::numeric_limits<int>::min();
            constexpr long long kMost = std::numeric_limits<int>::max();
            // Unsigned values are compared as unsigned first: 18446744073709551615 read as a long
            // long would turn into -1 and pass. 2147483648 is refused as one past the largest int,
            // and 3.0 because it is not stored as an integer.
            const bool fits = value.is_number_unsigned()
                                  ? value.get<unsigned long long>() <= static_cast<unsigned long long>(kMost)
                                  : value.is_number_integer() && value.get<long long>() >= kLeast &&
                                        value.get<long long>() <= kMost;
            if (!fits) return "wants a whole number";
            out = static_cast<int>(value.get<long long>());
            return nullptr;
        }
        case SettingType::Number:
            // Whole numbers are accepted too, so 2 in the file becomes 2.0.
            if (!value.is_number()) return "wants a number";
            out = value.get<double>();
            return nullptr;
        case SettingType::Text:
            if (!value.is_string()) return "wants text";
            out = value.get<std::string>();
            return nullptr;
    }
    return "has a type of no row";
}

// A command line's value in the row's type, or what the row wants instead.
const char* FromText(const std::string& text, SettingType type, Settings::Value& out) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    switch (type) {
        case SettingType::Bool:
            if (text != "true" && text != "false") return "wants true or false";
            out = text == "true";
            return nullptr;
        case SettingType::Int: {
            int i = 0;
            const auto [end, ec] = std::from_chars(first, last, i);
            // The whole text must be used up: "1280" passes, while "1280px" stops early and is
            // refused. A number too large for an int comes back as an error code.
            if (text.empty() || ec != std::errc() || end != last) return "wants a whole number";
            out = i;
            return nullptr;
        }
        case SettingType::Number: {
            double d = 0;
            // NaN and infinity parse, but no setting means them; refused like a number past a double.
            if (!NumberParse::ParseDouble(text, d) || !std::isfinite(d)) return "wants a number";
            out = d;
            return nullptr;
        }
        case SettingType::Text:
            // Any text is taken as it is, including an empty one.
            out = text;
            return nullptr;
    }
    return "has a type of no row";
}
}  // namespace

std::span<const Settings::Row> Settings::Rows() {
    return kRows;
}

// Matches the exact name and returns null when there is none. The pointer leads into a static
// array, so it stays valid for the whole run.
const Settings::Row* Settings::FindRow(std::string_view name) {
    for (const Row& row : kRows)
        if (name == row.name) return &row;
    return nullptr;
}

Settings::Settings() {
    // Pushed in row order, which is what makes values_[id] the value of that row; PromoPort, the
    // second row, lands at index 1.
    for (const Row& row : kRows) values_.push_back(row.fallback);
}

std::string Settings::LoadFile(const std::string& path) {
    std::string text, error;
    // A file that cannot be read leaves the current values alone, and its error goes back to the
    // caller.
    if (!CheckedFile::ReadText(path, CheckedFile::kSettingsBytes, text, error)) return error;
    return LoadText(text, path);
}

std::string Settings::LoadText(const std::string& text, const std::string& file) {
    Json doc;
    if (JsonText::Error e; !JsonText::Parse(text, doc, e))
        return file + ": at " + e.Place() + ": " + e.reason;
    if (!doc.is_object()) return file + ": at /: settings are a JSON object of name to value";
    // Works on a copy that replaces values_ only after the last entry passes. A file with a good
    // promo.port and a mistyped ads.sandboxFill therefore changes neither. Starting from the
    // current values keeps the settings the file leaves out.
    std::vector<Value> loaded = values_;
    for (auto& [name, value] : doc.items()) {
        const std::string place = file + ": at /" + EscapeJsonPointerSegment(name) + ": ";
        const Row* row = FindRow(name);
        if (!row) return place + "no such setting (game settings lists them)";
        if (const char* want = FromJson(value, row->type, loaded[static_cast<size_t>(row->id)]))
            return place + want;
    }
    values_ = std::move(loaded);
    return {};
}

std::string Settings::Override(std::string_view assignment) {
    // Splits at the first '=', so the value may hold more of them: "ui.language=a=b" gives the
    // value "a=b". An '=' at the very start is refused because the name would be empty.
    const size_t eq = assignment.find('=');
    if (eq == std::string_view::npos || eq == 0)
        return "--set wants NAME=VALUE, not '" + std::string(assignment) + "'";
    const std::string name(assignment.substr(0, eq));
    const std::string text(assignment.substr(eq + 1));
    const Row* row = FindRow(name);
    if (!row) return "--set " + name + ": no such setting (game settings lists them)";
    // Parsed into a separate value, so a refused text leaves the setting as it was.
    Value value;
    if (const char* want = FromText(text, row->type, value))
        return "--set " + name + ": " + want + ", not '" + text + "'";
    values_[static_cast<size_t>(row->id)] = std::move(value);
    return {};
}

std::string Settings::PromoListAddress() const {
    // A configured address wins even when the port is 0; with neither, the result is empty and
    // there is no list.
    if (!PromoFetchURL().empty()) return PromoFetchURL();
    if (PromoPort() == 0) return {};
    return "http://127.0.0.1:" + std::to_string(PromoPort()) + "/promo/apps.json";
}

std::vector<Settings::Listed> Settings::List() const {
    std::vector<Listed> out;
    for (const Row& row : kRows)
        out.push_back({row.name, FormatValue(values_[static_cast<size_t>(row.id)]), row.help});
    return out;
}

Settings& Settings::Of(Engine& engine) {
    if (Settings* s = engine.GetService<Settings>()) return *s;
    // The defaults are installed as the service rather than returned as a temporary, so a change
    // made through this reference is seen by later callers.
    engine.SetService<Settings>(std::make_shared<Settings>());
    return *engine.GetService<Settings>();
}
