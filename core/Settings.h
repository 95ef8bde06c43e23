// Configuration the game reads rather than scene data: web addresses, store hosts,
// caps, the sandbox ad network's behaviour. One file (assets/settings.json) names every
// setting with its default; a run may override any of them ("--set NAME=VALUE").
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class Engine;

class Settings {
public:
    using Value = std::variant<bool, double, std::string>;

    // Reads the settings file: a JSON object of name to value (text, number or true/false).
    // Returns the error ("FILE: at /NAME: reason"), empty on success; on error nothing changes.
    std::string LoadFile(const std::string& path);
    std::string LoadText(const std::string& text, const std::string& file = "settings.json");

    // "NAME=VALUE" for a setting the file declares; the value is read as the setting's type
    // (true/false, a number, or any text). Returns the error, empty on success.
    std::string Override(std::string_view assignment);

    bool Has(std::string_view name) const;
    // A name the file does not declare, or of another type, is a programming fault: it is
    // logged once per name and the fallback returned, so a typo shows up but never crashes.
    std::string GetString(std::string_view name, std::string fallback = {}) const;
    double GetNumber(std::string_view name, double fallback = 0.0) const;
    bool GetBool(std::string_view name, bool fallback = false) const;

    // Every setting in name order, its value as it would be written in the file.
    std::vector<std::pair<std::string, std::string>> List() const;

    // Tests and tools may declare or change a setting directly.
    void Set(std::string name, Value value);

    // The engine's settings; an engine without a settings service gets an empty one.
    static Settings& Of(Engine& engine);

private:
    const Value* Find(std::string_view name) const;
    void Complain(std::string_view name, const char* want) const;

    std::map<std::string, Value, std::less<>> values_;
    mutable std::vector<std::string> complained_;
};
