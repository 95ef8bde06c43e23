// Settings: a validated name-to-value table with per-run overrides.
#include "core/Settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/CheckedFile.h"
#include "core/Engine.h"
#include "core/JsonText.h"
#include "core/Log.h"
#include "core/TypeRegistry.h"

namespace {
std::string FormatValue(const Settings::Value& v) {
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (const double* d = std::get_if<double>(&v)) return Json(*d).dump();
    return std::get<std::string>(v);
}
}  // namespace

std::string Settings::LoadFile(const std::string& path) {
    std::string text, error;
    if (!CheckedFile::ReadText(path, CheckedFile::kSettingsBytes, text, error)) return error;
    return LoadText(text, path);
}

std::string Settings::LoadText(const std::string& text, const std::string& file) {
    Json doc;
    if (JsonText::Error e; !JsonText::Parse(text, doc, e))
        return file + ": at " + e.Place() + ": " + e.reason;
    if (!doc.is_object()) return file + ": at /: settings are a JSON object of name to value";
    std::map<std::string, Value, std::less<>> loaded;
    for (auto& [name, value] : doc.items()) {
        const std::string place = file + ": at /" + EscapeJsonPointerSegment(name) + ": ";
        if (name.empty()) return place + "a setting needs a name";
        if (value.is_boolean()) {
            loaded[name] = value.get<bool>();
        } else if (value.is_number()) {
            loaded[name] = value.get<double>();
        } else if (value.is_string()) {
            loaded[name] = value.get<std::string>();
        } else {
            return place + "a setting's value is text, a number or true/false";
        }
    }
    values_ = std::move(loaded);
    complained_.clear();
    return {};
}

std::string Settings::Override(std::string_view assignment) {
    const size_t eq = assignment.find('=');
    if (eq == std::string_view::npos || eq == 0)
        return "--set wants NAME=VALUE, not '" + std::string(assignment) + "'";
    const std::string name(assignment.substr(0, eq));
    const std::string text(assignment.substr(eq + 1));
    auto it = values_.find(name);
    if (it == values_.end()) return "--set " + name + ": no such setting (game settings lists them)";
    if (std::holds_alternative<bool>(it->second)) {
        if (text != "true" && text != "false")
            return "--set " + name + ": wants true or false, not '" + text + "'";
        it->second = text == "true";
    } else if (std::holds_alternative<double>(it->second)) {
        double d = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
        // NaN and infinity parse, but no setting means them; refused like a number past a double.
        if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(d))
            return "--set " + name + ": wants a number, not '" + text + "'";
        it->second = d;
    } else {
        it->second = text;
    }
    return {};
}

bool Settings::Has(std::string_view name) const {
    return Find(name) != nullptr;
}

const Settings::Value* Settings::Find(std::string_view name) const {
    auto it = values_.find(name);
    return it == values_.end() ? nullptr : &it->second;
}

void Settings::Complain(std::string_view name, const char* want) const {
    if (std::find(complained_.begin(), complained_.end(), name) != complained_.end()) return;
    complained_.emplace_back(name);
    Log::Error("setting '" + std::string(name) + "' is not declared as " + want + " in settings.json");
}

std::string Settings::GetString(std::string_view name, std::string fallback) const {
    if (const Value* v = Find(name); v && std::holds_alternative<std::string>(*v))
        return std::get<std::string>(*v);
    Complain(name, "text");
    return fallback;
}

double Settings::GetNumber(std::string_view name, double fallback) const {
    if (const Value* v = Find(name); v && std::holds_alternative<double>(*v)) return std::get<double>(*v);
    Complain(name, "a number");
    return fallback;
}

bool Settings::GetBool(std::string_view name, bool fallback) const {
    if (const Value* v = Find(name); v && std::holds_alternative<bool>(*v)) return std::get<bool>(*v);
    Complain(name, "true/false");
    return fallback;
}

std::vector<std::pair<std::string, std::string>> Settings::List() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, value] : values_) out.emplace_back(name, FormatValue(value));
    return out;
}

void Settings::Set(std::string name, Value value) {
    values_[std::move(name)] = std::move(value);
}

Settings& Settings::Of(Engine& engine) {
    if (Settings* s = engine.GetService<Settings>()) return *s;
    engine.SetService<Settings>(std::make_shared<Settings>());
    return *engine.GetService<Settings>();
}
