// The analytics backend: one JSON line per event in the data folder, bounded and rotated.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/Json.h"
#include "platform/ads/JsonLinesAnalytics.h"

namespace {
// Checks the event log by writing through JsonLinesAnalytics and reading the resulting files back
// as JSON. Tests that touch the disk work in a temporary folder of their own, which is deleted
// with everything in it at the end of the test. That folder is declared before the analytics
// object, so it is destroyed after it. The cases cover appending, rotation, repair of a torn last
// line, and events that stay in memory when no file can be written.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "analytics-test-XXXXXX").string();
        // mkdtemp replaces the X characters in the buffer it is given, so it needs writable string
        // data, not a constant.
        path = mkdtemp(templ.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

// Parsing throws on a broken line, so reading a file also checks that every line in it is whole. A
// file that cannot be opened gives an empty list.
std::vector<nlohmann::json> ReadLines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}
}  // namespace

TEST(JsonLinesAnalyticsTest, EveryEventIsOneLineInTheDataFolder) {
    TempDir dir;
    {
        // The inner scope destroys the writer before the file is read, as at the end of a run.
        JsonLinesAnalytics a(dir.path.string());
        a.Initialize();
        a.NewAdEvent(AnalyticsAdAction::FailedShow, AnalyticsAdType::Interstitial, "admob", "");
        a.NewDesignEvent("eventName", 50.0f);
    }
    const auto lines = ReadLines(dir.path / JsonLinesAnalytics::kFileName);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "ad");
    EXPECT_EQ(lines[0]["action"], "failed-show");
    EXPECT_EQ(lines[0]["adType"], "interstitial");
    EXPECT_EQ(lines[0]["network"], "admob");
    EXPECT_EQ(lines[0]["placement"], "");
    EXPECT_TRUE(lines[0]["time"].is_string());
    EXPECT_EQ(lines[1]["event"], "design");
    EXPECT_EQ(lines[1]["name"], "eventName");
    EXPECT_DOUBLE_EQ(lines[1]["value"].get<double>(), 50.0);

    // A second run appends to what the first one wrote.
    JsonLinesAnalytics again(dir.path.string());
    again.NewDesignEvent("eventName", 1.0f);
    // Here the writer is still alive, so an event must reach the file without waiting for the
    // object to be destroyed.
    EXPECT_EQ(ReadLines(dir.path / JsonLinesAnalytics::kFileName).size(), 3u);
}

TEST(JsonLinesAnalyticsTest, TheFileIsBoundedAndRotated) {
    TempDir dir;
    constexpr size_t kLimit = 1000;
    JsonLinesAnalytics a(dir.path.string(), kLimit);
    // 200 events amount to several times the 1000-byte limit, so the file rotates more than once
    // and the rotated file is itself replaced.
    for (int i = 0; i < 200; ++i) a.NewDesignEvent("event-" + std::to_string(i), static_cast<float>(i));
    const auto current = dir.path / JsonLinesAnalytics::kFileName;
    const auto rotated = dir.path / JsonLinesAnalytics::kRotatedName;
    ASSERT_TRUE(std::filesystem::exists(rotated));
    EXPECT_LE(std::filesystem::file_size(current), kLimit);
    EXPECT_LE(std::filesystem::file_size(rotated), kLimit);
    const auto last = ReadLines(current);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back()["name"], "event-199") << "the newest event is in the current file";
    const auto older = ReadLines(rotated);
    ASSERT_FALSE(older.empty());
    // The two files must join without a gap: if the current file holds 7 events, 193 to 199, the
    // rotated one has to end with 192.
    EXPECT_EQ(older.back()["name"].get<std::string>(),
              "event-" + std::to_string(199 - static_cast<int>(last.size())))
        << "the rotated file ends where the current one starts";
}

TEST(JsonLinesAnalyticsTest, WithoutAFolderOrWithAnUnwritableOneEventsStayInMemory) {
    TempDir dir;
    const auto blocker = dir.path / "not-a-folder";
    // A plain file stands where a parent folder would be needed, so creating the folder fails
    // whatever rights the test runs with.
    std::ofstream(blocker) << "x";
    for (const std::string& folder : {std::string(), (blocker / "sub").string()}) {
        SCOPED_TRACE(folder);
        JsonLinesAnalytics a(folder);
        a.NewDesignEvent("eventName", 50.0f);
        a.NewDesignEvent("eventName", 51.0f);
        ASSERT_EQ(a.EventCount(), 2u);
        EXPECT_EQ((*a.EventAt(1))["value"], 51.0);
    }
}

TEST(JsonLinesAnalyticsTest, OnlyTheLatestEventsStayReadableInMemory) {
    JsonLinesAnalytics a("");
    // Ten events more than are kept push out indexes 0 to 9. Indexes keep counting from the first
    // event ever recorded, so 10 is the oldest one readable and the count still includes those
    // dropped.
    const size_t total = JsonLinesAnalytics::kKeptInMemory + 10;
    for (size_t i = 0; i < total; ++i) a.NewDesignEvent("e", static_cast<float>(i));
    EXPECT_EQ(a.EventCount(), total);
    EXPECT_EQ(a.EventAt(9), nullptr);
    ASSERT_NE(a.EventAt(10), nullptr);
    EXPECT_EQ((*a.EventAt(total - 1))["value"], static_cast<double>(total - 1));
}

TEST(JsonLinesAnalyticsTest, ATornLastLineIsCutOffAndTheNextRunAppendsWholeLines) {
    TempDir dir;
    const auto file = dir.path / JsonLinesAnalytics::kFileName;
    struct Case {
        const char* name;
        std::string before;
        size_t linesKept;
    };
    const std::string whole = R"({"event":"design","name":"a","value":1.0})"
                              "\n";
    // A line counts as whole only if it ends in a newline; what follows the last newline is cut.
    // The 10000-character case makes the search for that newline go back further than a single
    // read.
    const Case cases[] = {
        {"torn after a whole line", whole + R"({"event":"des)", 1},
        {"only a torn line", R"({"ev)", 0},
        {"whole lines only", whole + whole, 2},
        {"a torn line longer than one read", whole + std::string(10000, 'x'), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Truncating gives each case a fresh file. The temporary stream closes at the end of this
        // statement, before the writer opens the same file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.before;
        {
            JsonLinesAnalytics a(dir.path.string());
            a.NewDesignEvent("next", 2.0f);
        }
        const auto lines = ReadLines(file);  // every line parses
        // The extra line is the new event: the first case keeps one whole line and ends with two.
        ASSERT_EQ(lines.size(), c.linesKept + 1);
        EXPECT_EQ(lines.back()["name"], "next");
    }
}

TEST(JsonLinesAnalyticsTest, ALinkAtTheLogsNameIsNotFollowed) {
    TempDir dir;
    const auto target = dir.path / "elsewhere.txt";
    std::ofstream(target) << "keep me\n";
    // The link leads to an existing file with known text, so anything appended through it would
    // show in the comparison at the end.
    std::filesystem::create_symlink(target, dir.path / JsonLinesAnalytics::kFileName);
    JsonLinesAnalytics a(dir.path.string());
    a.NewDesignEvent("eventName", 50.0f);
    EXPECT_EQ(a.EventCount(), 1u) << "kept in memory";
    std::ifstream in(target);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "keep me\n");
}
