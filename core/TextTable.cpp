// Reading the text tables and looking texts up.
#include "core/TextTable.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/CheckedFile.h"
#include "core/Engine.h"
#include "core/JsonText.h"
#include "core/Log.h"
#include "core/Settings.h"

namespace {
// Loads flat JSON objects of key to text and answers lookups from them. Load reads the default
// language into fallback_ and the chosen one into texts_; Get tries them in that order of
// preference, chosen first, and ends with the key itself. Format fills named marks in what Get
// returns. Of builds the shared table on first use from the engine's assets folder and language
// setting.
std::string ReadTable(const std::filesystem::path& file,
                      std::map<std::string, std::string, std::less<>>& out) {
    // A text table is small; anything past a megabyte is not one.
    std::string text, readError;
    if (!CheckedFile::ReadText(file.string(), 1u << 20, text, readError)) return readError;
    Json doc;
    JsonText::Error error;
    if (!JsonText::Parse(text, doc, error)) return file.string() + ": " + error.Place() + ": " + error.reason;
    if (!doc.is_object()) return file.string() + ": expected an object of key to text";
    std::map<std::string, std::string, std::less<>> texts;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (!it.value().is_string()) return file.string() + ": at /" + it.key() + ": expected a text";
        texts[it.key()] = it.value().get<std::string>();
    }
    out = std::move(texts);
    return {};
}
}  // namespace

std::string TextTable::Load(const std::string& assetsDir, const std::string& language) {
    const std::filesystem::path dir = std::filesystem::path(assetsDir) / "text";
    std::map<std::string, std::string, std::less<>> english, chosen;
    // The default language has to load whatever language is chosen, since it fills the gaps. The
    // members are replaced only after both reads succeed, so an error keeps the earlier tables.
    if (std::string err = ReadTable(dir / (std::string(kDefaultLanguage) + ".json"), english); !err.empty())
        return err;
    if (language != kDefaultLanguage)
        if (std::string err = ReadTable(dir / (language + ".json"), chosen); !err.empty()) return err;
    fallback_ = std::move(english);
    // Copies from fallback_ because english was moved out one line above; this order matters.
    texts_ = language == kDefaultLanguage ? fallback_ : std::move(chosen);
    language_ = language;
    return {};
}

// Also true for a key that only the default language has.
bool TextTable::Has(std::string_view key) const {
    return texts_.find(key) != texts_.end() || fallback_.find(key) != fallback_.end();
}

std::string TextTable::Get(std::string_view key) const {
    // An empty text in the chosen table counts as found and does not fall back.
    if (auto it = texts_.find(key); it != texts_.end()) return it->second;
    if (auto it = fallback_.find(key); it != fallback_.end()) return it->second;
    // Each missing key is logged once, however often it is asked for.
    if (std::find(complained_.begin(), complained_.end(), key) == complained_.end()) {
        complained_.emplace_back(key);
        Log::Info("Text: no text for the key '" + std::string(key) + "'");
    }
    return std::string(key);
}

std::string TextTable::Format(std::string_view key,
                              const std::vector<std::pair<std::string, std::string>>& values) const {
    std::string text = Get(key);
    for (const auto& [name, value] : values) {
        const std::string mark = "{" + name + "}";
        // Searching resumes after the inserted value, so a value containing its own mark cannot
        // loop forever. "{n} of {m}" with n=3 and m=10 becomes "3 of 10"; marks without a value
        // stay in the text.
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    }
    return text;
}

std::vector<std::string> TextTable::Languages(const std::string& assetsDir) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(assetsDir) / "text", ec))
        if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        // Puts the default first and the others in alphabetical order: with b as the default, a,
        // b, c become b, a, c.
        if ((a == kDefaultLanguage) != (b == kDefaultLanguage)) return a == kDefaultLanguage;
        return a < b;
    });
    return out;
}

TextTable& TextTable::Of(Engine& engine) {
    if (TextTable* t = engine.GetService<TextTable>()) return *t;
    auto table = std::make_shared<TextTable>();
    // The language is read only when the table is first built; changing the setting later does not
    // reload it.
    const std::string language = Settings::Of(engine).UiLanguage();
    if (!engine.AssetsDir().empty())
        if (std::string err = table->Load(engine.AssetsDir(), language); !err.empty())
            Log::Error("Text: " + err);
    // Registered even when loading failed, so the error is logged once and lookups then return
    // their keys.
    engine.SetService<TextTable>(table);
    return *engine.GetService<TextTable>();
}
