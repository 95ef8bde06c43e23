// The texts a player reads, by key, in the chosen language: assets/text/<language>.json,
// a flat object of key to text. The language is the setting "ui.language" (English when
// unset); a key the chosen language lacks falls back to English, and a key English lacks
// shows as the key itself, logged once, so a missing text is seen and never crashes.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Engine;

class TextTable {
public:
    static constexpr const char* kDefaultLanguage = "en";

    // Reads the table of a language (and English beneath it) from an assets folder.
    // Returns the error ("FILE: reason"), empty on success.
    std::string Load(const std::string& assetsDir, const std::string& language);
    // Tests may fill a table directly.
    void Set(std::string key, std::string text) { texts_[std::move(key)] = std::move(text); }

    const std::string& language() const { return language_; }
    bool Has(std::string_view key) const;
    std::string Get(std::string_view key) const;
    // The text with every "{name}" replaced by its value.
    std::string Format(std::string_view key,
                       const std::vector<std::pair<std::string, std::string>>& values) const;

    // The languages an assets folder holds tables for, English first.
    static std::vector<std::string> Languages(const std::string& assetsDir);

    // The engine's table, read on first use from its assets folder in the language of
    // its settings.
    static TextTable& Of(Engine& engine);

private:
    std::map<std::string, std::string, std::less<>> texts_;
    std::map<std::string, std::string, std::less<>> fallback_;
    std::string language_ = kDefaultLanguage;
    mutable std::vector<std::string> complained_;
};
