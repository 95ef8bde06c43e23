// Every word a player reads on the shipped screens comes from the text table: each text
// with letters in it names a key, and every language has that key.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/Json.h"
#include "core/TextTable.h"

namespace {
namespace fs = std::filesystem;

// A missing file leaves the stream failed, so the parse throws and the calling test fails instead
// of seeing an empty document.
Json ReadJson(const fs::path& path) {
    std::ifstream in(path);
    return Json::parse(in);
}

// Needs two ASCII letters side by side, so "100", "x2" or a lone "A" passes as wordless while "OK"
// counts. Writing the bound as i + 1 < size keeps empty text from underflowing.
bool HasWord(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (std::isalpha(static_cast<unsigned char>(text[i])) &&
            std::isalpha(static_cast<unsigned char>(text[i + 1])))
            return true;
    return false;
}

// Each Text component in the document, with where it sits.
void TextsIn(const Json& node, const std::string& where, std::vector<std::pair<std::string, Json>>& out) {
    if (node.is_object()) {
        // Only nodes with a string name extend the path; unnamed containers pass their parent's
        // path down unchanged.
        const std::string here = node.contains("name") && node["name"].is_string()
                                     ? where + "/" + node["name"].get<std::string>()
                                     : where;
        // Stores a copy of the node, since the caller passes a temporary document that is gone
        // before the list is read. The search then goes on into the node's own children.
        if (node.value("type", "") == "Text") out.emplace_back(where, node);
        for (const auto& [key, value] : node.items()) TextsIn(value, here, out);
    } else if (node.is_array()) {
        for (const Json& value : node) TextsIn(value, where, out);
    }
}
}  // namespace

TEST(ScreenTextsTest, EveryWordOnTheShippedScreensIsAKeyOfEveryLanguage) {
    const fs::path assets = fs::path(GAME_SOURCE_DIR) / "assets";
    std::vector<fs::path> files;
    for (const char* scene : {"Splash", "MainMenu", "LevelSelection", "GamePlay"})
        files.push_back(assets / "scenes" / (std::string(scene) + ".json"));
    for (const char* prefab : {"AdsManager", "ServerIconAD", "SoundsManager"})
        files.push_back(assets / "prefabs" / (std::string(prefab) + ".json"));
    std::vector<TextTable> tables;
    for (const std::string& language : TextTable::Languages(assets.string())) {
        // The reference is good only until the next emplace_back may move the tables, so it is
        // used within this pass alone.
        TextTable& table = tables.emplace_back();
        ASSERT_EQ(table.Load(assets.string(), language), "") << language;
    }
    ASSERT_GE(tables.size(), 2u) << "English and a second language";
    int keyed = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::vector<std::pair<std::string, Json>> texts;
        TextsIn(ReadJson(file), "", texts);
        for (const auto& [where, text] : texts) {
            const std::string key = text.value("key", "");
            // An absent key and an empty one are treated alike: the literal text may stay only if
            // it holds no word, such as a number.
            if (key.empty()) {
                EXPECT_FALSE(HasWord(text.value("text", "")))
                    << where << " writes \"" << text.value("text", "")
                    << "\" in the scene instead of naming a key";
                continue;
            }
            ++keyed;
            for (const TextTable& table : tables) {
                // Loaded tables fall back to English; the language's own file must hold it too.
                EXPECT_TRUE(table.Has(key)) << where << ": " << key << " missing in " << table.language();
            }
        }
    }
    // Guards against passing on nothing, for instance if the walk stopped finding Text nodes. Each
    // keyed text counts once, however many languages there are, so at least 51 are needed.
    EXPECT_GT(keyed, 50);
}

// Compares the raw JSON files, not loaded tables, so the fallback to English cannot hide a gap.
TEST(ScreenTextsTest, EachLanguageFileHoldsEveryEnglishKey) {
    const fs::path texts = fs::path(GAME_SOURCE_DIR) / "assets" / "text";
    const Json english = ReadJson(texts / "en.json");
    for (const auto& file : fs::directory_iterator(texts)) {
        if (file.path().extension() != ".json" || file.path().stem() == "en") continue;
        SCOPED_TRACE(file.path().filename().string());
        const Json other = ReadJson(file.path());
        // The check runs one way: extra keys in the other language pass, and values are not
        // compared.
        for (const auto& [key, value] : english.items()) EXPECT_TRUE(other.contains(key)) << key;
    }
}
