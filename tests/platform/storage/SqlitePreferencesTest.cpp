// The SQLite preferences store: values, frame commits, a killed writer, damaged files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "app/EngineSetup.h"
#include "core/Log.h"
#include "core/RuntimeNotices.h"
#include "platform/storage/SqlitePreferences.h"

namespace fs = std::filesystem;

namespace {

// Runs the SQLite preferences store on real files in a temporary folder of its own for each test,
// and checks the outcome through separate connections, the raw bytes of the files, the log or a
// child process. Tests with a table of cases call TearDown and SetUp for each case, which gives
// dir_ and path_ new values, so nothing derived from the old ones may be kept. Where a test needs
// to see what reached the file, it closes the store first or reads through a second connection.
class SqlitePreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "prefs-test-XXXXXX").string();
        // mkdtemp writes the name it picked back into the buffer, so dir_ can be set only after
        // this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = (dir_ / SqlitePreferences::FileName).string();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::unique_ptr<SqlitePreferences> OpenFile(
        SqlitePreferences::Sync sync = SqlitePreferences::Sync::Full) {
        auto prefs = SqlitePreferences::Open(path_, sync);
        EXPECT_NE(prefs, nullptr);
        // Open falls back to ":memory:" when it can't use the file, and such a store would answer
        // reads and writes just as well. Comparing the path catches that.
        EXPECT_EQ(prefs->Path(), path_);
        return prefs;
    }
    // What a separate connection finds in the file right now.
    std::vector<PrefEntry> OnDisk() { return OpenFile()->All(); }

    std::vector<fs::path> FilesInDir() {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir_)) files.push_back(e.path().filename());
        // A directory is listed in no particular order, so sorting makes the result repeatable.
        std::sort(files.begin(), files.end());
        return files;
    }

    fs::path dir_;
    std::string path_;
};

// Reads in binary so the bytes can be compared one for one. A file that can't be opened gives an
// empty string.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// With truncate the file is created or emptied first. Without it the file must already exist, and
// the bytes around the written range stay as they are.
void WriteBytes(const fs::path& file, std::streamoff offset, const std::string& bytes, bool truncate) {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out |
                               (truncate ? std::ios::trunc : std::ios::openmode{}));
    out.seekp(offset);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fixed seed gives the same bytes on each run, so a failure can be repeated. The top byte is
// used because the low bits of this kind of generator repeat after short cycles.
std::string Garbage(size_t size) {
    std::string bytes(size, '\0');
    uint32_t x = 12345u;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// The same rules hold for a store in memory and one on a file. A read can't tell an absent key
// from a stored zero; HasKey can.
TEST_F(SqlitePreferencesTest, AbsentKeysReadZero) {
    for (auto& prefs : {SqlitePreferences::Open(":memory:"), OpenFile()}) {
        ASSERT_NE(prefs, nullptr);
        EXPECT_EQ(prefs->GetInt("Cash"), 0);
        EXPECT_EQ(prefs->GetFloat("G_Sound"), 0.0f);
        EXPECT_FALSE(prefs->HasKey("ConsentSet"));
        EXPECT_TRUE(prefs->All().empty());
    }
}

TEST_F(SqlitePreferencesTest, ValuesRoundTripAtOnceAndAcrossReopen) {
    // A stored 0 reads the same as an absent key, so HasKey is what proves that "zero" was kept.
    // The two limits show that no bits are lost on the way.
    const std::vector<std::pair<std::string, int32_t>> ints = {
        {"zero", 0}, {"one", 1}, {"minusOne", -1}, {"min", INT32_MIN}, {"max", INT32_MAX}};
    const std::vector<std::pair<std::string, float>> floats = {
        {"fNeg", -3.75f},    {"fTenth", 0.1f},   {"fNegZero", -0.0f}, {"fTiny", FLT_MIN},
        {"fDenorm", 1e-42f}, {"fMax", -FLT_MAX}, {"fInf", INFINITY},  {"fNaN", NAN}};

    auto check = [&](SqlitePreferences& prefs) {
        for (const auto& [key, value] : ints) {
            EXPECT_EQ(prefs.GetInt(key), value) << key;
            EXPECT_EQ(prefs.GetFloat(key), 0.0f) << key << " read as the other type";
            EXPECT_TRUE(prefs.HasKey(key));
        }
        for (const auto& [key, value] : floats) {
            // Compares bits because == would call NaN different from itself and -0.0 equal to 0.0.
            EXPECT_EQ(std::bit_cast<uint32_t>(prefs.GetFloat(key)), std::bit_cast<uint32_t>(value)) << key;
            EXPECT_EQ(prefs.GetInt(key), 0) << key << " read as the other type";
            EXPECT_TRUE(prefs.HasKey(key));
        }
        // A key rewritten as the other type takes the new type.
        EXPECT_EQ(prefs.GetFloat("retyped"), 2.5f);
        EXPECT_EQ(prefs.GetInt("retyped"), 0);
    };

    {
        auto prefs = OpenFile();
        // Written once in a frame and once outside: both must be readable straight away.
        prefs->BeginFrame();
        for (const auto& [key, value] : ints) {
            prefs->SetInt(key, value);
            EXPECT_EQ(prefs->GetInt(key), value);
        }
        prefs->EndFrame();
        for (const auto& [key, value] : floats) prefs->SetFloat(key, value);
        prefs->SetInt("retyped", 7);
        // The same key again with the other type: it must replace the int 7, not stand beside it.
        prefs->SetFloat("retyped", 2.5f);
        check(*prefs);
    }
    auto reopened = OpenFile();
    check(*reopened);

    std::vector<PrefEntry> all = reopened->All();
    // The extra one is "retyped", which was written twice but must be a single entry.
    ASSERT_EQ(all.size(), ints.size() + floats.size() + 1);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                               [](const PrefEntry& a, const PrefEntry& b) { return a.key < b.key; }));
    auto max = std::find_if(all.begin(), all.end(), [](const PrefEntry& e) { return e.key == "max"; });
    ASSERT_NE(max, all.end());
    EXPECT_EQ(max->type, PrefEntry::Type::Int);
    EXPECT_EQ(max->intValue, INT32_MAX);
}

TEST_F(SqlitePreferencesTest, FrameWritesReachTheFileOnlyAtEndFrame) {
    auto prefs = OpenFile();
    prefs->BeginFrame();
    prefs->SetInt("Cash", 500);
    prefs->SetFloat("G_Music", 0.5f);
    prefs->SetInt("Cash", 750);
    EXPECT_EQ(prefs->GetInt("Cash"), 750);
    // The second connection sees committed data only, while the read just above already gets 750
    // from the store that wrote it.
    EXPECT_TRUE(OnDisk().empty());
    // Three writes but two keys: the second value for Cash replaced the first while it waited.
    EXPECT_EQ(prefs->PendingCount(), 2u);

    prefs->EndFrame();
    EXPECT_EQ(prefs->PendingCount(), 0u);
    std::vector<PrefEntry> disk = OnDisk();
    ASSERT_EQ(disk.size(), 2u);
    // All() sorts by key, so Cash comes before G_Music.
    EXPECT_EQ(disk[0].key, "Cash");
    EXPECT_EQ(disk[0].intValue, 750);
    EXPECT_EQ(disk[1].key, "G_Music");
    EXPECT_EQ(disk[1].floatValue, 0.5f);

    // Outside a frame a write goes to the file on its own.
    prefs->SetInt("Privacy", 1);
    EXPECT_EQ(OnDisk().size(), 3u);
}

TEST_F(SqlitePreferencesTest, FailedCommitIsLoggedAndRetriedNextFrame) {
    auto prefs = OpenFile();
    prefs->SetInt("Level_Number", 1);

    // Another connection holds the write lock, so the frame's commit cannot get in.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without having to write anything. It's held
    // until the COMMIT below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    LogCapture log;
    prefs->BeginFrame();
    prefs->SetInt("Level_Number", 2);
    prefs->SetInt("Cash", 40);
    prefs->EndFrame();
    EXPECT_TRUE(log.Contains("could not save 2 changes"));
    EXPECT_EQ(log.Lines().back().level, LogLevel::Error);
    // The failed commit must not lose the values: they still read back and stay pending for the
    // next try.
    EXPECT_EQ(prefs->GetInt("Level_Number"), 2);
    EXPECT_EQ(prefs->PendingCount(), 2u);

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    prefs->BeginFrame();
    // This frame writes nothing itself, so what gets saved here is what was left over from the
    // failed frame.
    prefs->EndFrame();
    EXPECT_EQ(prefs->PendingCount(), 0u);
    EXPECT_TRUE(log.Contains("saved again"));
    // Closed first, so the values read next come from the file and not from this store's memory.
    prefs.reset();
    auto reopened = OpenFile();
    EXPECT_EQ(reopened->GetInt("Level_Number"), 2);
    EXPECT_EQ(reopened->GetInt("Cash"), 40);
}

// The child commits frames and reports each one through a pipe until it's killed. The parent then
// checks that each reported frame is in the file.
TEST_F(SqlitePreferencesTest, KilledWriterLosesNothingItCommitted) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        // Normal is the weaker setting; a kill must not cost a commit even there.
        auto prefs = SqlitePreferences::Open(path_, SqlitePreferences::Sync::Normal);
        // Leaves through _exit, so the child doesn't run the exit handlers it inherited from the
        // test program. The codes 2 and 3 tell a failed open from a failed report.
        if (!prefs || prefs->Path() != path_) _exit(2);
        for (int32_t frame = 1; frame <= 100000; ++frame) {
            prefs->BeginFrame();
            prefs->SetInt("Counter", frame);
            prefs->SetInt("Frame_" + std::to_string(frame), frame);
            prefs->SetFloat("Half", static_cast<float>(frame) * 0.5f);
            prefs->EndFrame();
            // Sent after EndFrame, so a number in the pipe means that frame has been committed.
            if (write(fds[1], &frame, sizeof frame) != sizeof frame) _exit(3);
        }
        _exit(0);
    }
    // The parent has to close its copy of the write end, or the reads after the kill would wait
    // forever instead of reaching the end of the pipe.
    close(fds[1]);

    int32_t reported = 0;
    int32_t frame = 0;
    auto readReport = [&] {
        // Anything but a full number ends the reading and leaves reported at the last whole one.
        if (read(fds[0], &frame, sizeof frame) != sizeof frame) return false;
        reported = frame;
        return true;
    };
    // Waits for 150 frames so the kill lands in the middle of steady writing. The child has 100000
    // to do, which keeps it from finishing first.
    while (reported < 150 && readReport()) {
    }
    kill(child, SIGKILL);
    // Reports already in the pipe were made after their commit, so they count too.
    while (readReport()) {
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that left by itself, even with code 0, would prove nothing about a kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended with status " << status;
    ASSERT_GE(reported, 150);

    // The kill left the log behind; reopening must recover from it, not throw it away.
    EXPECT_TRUE(fs::exists(path_ + "-wal"));
    auto prefs = OpenFile();
    // At least, not exactly: the child may have committed one more frame and been killed before it
    // could report it.
    EXPECT_GE(prefs->GetInt("Counter"), reported);
    EXPECT_GE(prefs->GetFloat("Half"), static_cast<float>(reported) * 0.5f);
    for (int32_t f = 1; f <= reported; ++f) ASSERT_EQ(prefs->GetInt("Frame_" + std::to_string(f)), f);
    prefs.reset();
    // Recovery must not take the leftover log for damage and set the store aside.
    for (const fs::path& file : FilesInDir()) EXPECT_EQ(file.string().find("corrupt"), std::string::npos);
}

struct Damage {
    const char* name;
    // Leaves a damaged store at the path; returns the bytes expected to be kept aside.
    std::string (*make)(const std::string& path);
};

const Damage Damages[] = {
    {"garbage bytes with a stale log",
     [](const std::string& path) {
         std::string bytes = Garbage(8192);
         WriteBytes(path, 0, bytes, true);
         // A log that doesn't belong to the database, to see that it's moved along with it.
         WriteBytes(path + "-wal", 0, Garbage(100), true);
         return bytes;
     }},
    {"database with wrecked pages",
     [](const std::string& path) {
         {
             auto prefs = SqlitePreferences::Open(path);
             prefs->BeginFrame();
             // The keys alone take nearly 10000 bytes, so the table can't fit in the first 4096
             // and the range wrecked below holds stored data. The inner block closes the store
             // before the damage is done.
             for (int i = 0; i < 400; ++i) prefs->SetInt("SomeRatherLongKeyName_" + std::to_string(i), i);
             prefs->EndFrame();
         }
         // The header page stays whole, so only the check of the pages can tell.
         WriteBytes(path, 4096, std::string(8192, '\x5a'), false);
         // Read after the damage, because the file set aside must hold the wrecked bytes as they
         // were found.
         return ReadAll(path);
     }},
};

TEST_F(SqlitePreferencesTest, DamagedFileIsKeptAsideAndAFreshStoreOpens) {
    for (const Damage& damage : Damages) {
        SCOPED_TRACE(damage.name);
        // SetUp has already run for the test itself, so the old folder is removed before a new one
        // is made. Each case then starts with an empty folder.
        TearDown();
        SetUp();
        std::string original = damage.make(path_);
        bool hadWal = fs::exists(path_ + "-wal");

        LogCapture log;
        auto prefs = OpenFile();
        EXPECT_TRUE(log.Contains(path_)) << "the error names the file";
        // Treating an empty log as Info makes the check fail in the normal way instead of calling
        // front() on an empty list.
        EXPECT_EQ(log.Lines().empty() ? LogLevel::Info : log.Lines().front().level, LogLevel::Error);
        EXPECT_FALSE(prefs->HasKey("SomeRatherLongKeyName_3"));
        prefs->SetInt("Cash", 12);
        prefs.reset();
        EXPECT_EQ(OpenFile()->GetInt("Cash"), 12);

        std::optional<fs::path> aside;
        for (const fs::path& file : FilesInDir()) {
            std::string name = file.string();
            // The log and shared memory files set aside carry the same mark in their names, so
            // they're left out to find the database itself.
            if (name.find(".corrupt-") != std::string::npos && name.find("-wal") == std::string::npos &&
                name.find("-shm") == std::string::npos)
                aside = dir_ / file;
        }
        ASSERT_TRUE(aside.has_value());
        // rfind from position 0 can match only at the start, so this is a test for the prefix.
        EXPECT_EQ(aside->filename().string().rfind("prefs.sqlite3.corrupt-", 0), 0u);
        EXPECT_EQ(ReadAll(*aside), original);
        // A log left under the old name would sit beside the fresh store as if it were its own.
        if (hadWal) {
            EXPECT_TRUE(fs::exists(aside->string() + "-wal"));
        }
    }
}

TEST_F(SqlitePreferencesTest, UnreachableFileFallsBackToMemory) {
    LogCapture log;
    std::string unreachable = (dir_ / "no-such-folder" / "prefs.sqlite3").string();
    auto prefs = SqlitePreferences::Open(unreachable);
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(prefs->Path(), ":memory:");
    EXPECT_TRUE(log.Contains(unreachable));
    EXPECT_TRUE(log.Contains("nothing will be saved"));
    prefs->SetInt("Cash", 3);
    EXPECT_EQ(prefs->GetInt("Cash"), 3);
    // Open doesn't create missing folders; it gives up on the file and keeps the values in memory.
    EXPECT_FALSE(fs::exists(dir_ / "no-such-folder"));
}

// Quotes, wildcards, an empty key and a zero byte would each go wrong if keys were pasted into SQL
// or passed as C strings. The last key gives its length, 8, because the literal would otherwise
// end after "nul".
TEST_F(SqlitePreferencesTest, KeysAreStoredLiterally) {
    const std::vector<std::string> keys = {"it's",        "a\"b",        "x'); DROP TABLE prefs; --",
                                           "semi;colon",  "%_*?",        "",
                                           "levels_0_17", "Caf\xc3\xa9", std::string("nul\0byte", 8)};
    {
        auto prefs = OpenFile();
        prefs->BeginFrame();
        // Values start at 1, so a lost key, which reads 0, can't match by chance.
        for (size_t i = 0; i < keys.size(); ++i) prefs->SetInt(keys[i], static_cast<int32_t>(i) + 1);
        prefs->EndFrame();
    }
    auto prefs = OpenFile();
    // An equal count shows that no two keys were merged into one entry.
    ASSERT_EQ(prefs->All().size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(prefs->GetInt(keys[i]), static_cast<int32_t>(i) + 1);
    // Would be true if the key had been cut at its zero byte.
    EXPECT_FALSE(prefs->HasKey("nul"));
}

TEST_F(SqlitePreferencesTest, DataDirFollowsXdgAndIsCreated) {
    // Copies the value, since the pointer from getenv may not survive the setenv calls below. An
    // unset variable is kept apart from an empty one.
    auto saved = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    std::optional<std::string> xdg = saved("XDG_DATA_HOME"), home = saved("HOME");

    setenv("XDG_DATA_HOME", (dir_ / "xdg").c_str(), 1);
    // The folder comes back with a slash at the end, which lets the file name be appended
    // directly, as the check of Path() below does.
    EXPECT_EQ(SqlitePreferences::DefaultDataDir("drive"), (dir_ / "xdg" / "drive").string() + "/");
    EXPECT_TRUE(fs::is_directory(dir_ / "xdg" / "drive"));

    unsetenv("XDG_DATA_HOME");
    setenv("HOME", dir_.c_str(), 1);
    std::string dataDir = SqlitePreferences::DefaultDataDir("drive");
    EXPECT_EQ(dataDir, (dir_ / ".local" / "share" / "drive").string() + "/");
    auto prefs = SqlitePreferences::OpenInDir(dataDir);
    EXPECT_EQ(prefs->Path(), dataDir + SqlitePreferences::FileName);

    // The environment belongs to the whole process, so later tests would see the change. A
    // variable that wasn't set before is removed again, not left empty.
    xdg ? setenv("XDG_DATA_HOME", xdg->c_str(), 1) : unsetenv("XDG_DATA_HOME");
    home ? setenv("HOME", home->c_str(), 1) : unsetenv("HOME");
}

}  // namespace

namespace {

// Runs SQL on a database file of its own making, as another program would.
void MakeDatabase(const std::string& path, const char* sql) {
    // Opens the file if it exists and creates it otherwise, so it can also add rows to a store
    // made earlier. A failed ASSERT returns from this helper only; the calling test goes on.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A path the store must not touch: it is left as it was, and the run plays on in
// memory with a notice for the player naming the path and what is wrong with it.
TEST_F(SqlitePreferencesTest, APathThatMustNotBeTouchedIsLeftAloneAndNamedForThePlayer) {
    struct Case {
        const char* what;
        void (*make)(const std::string& path, const fs::path& dir);
        const char* problem;
    };
    const Case cases[] = {
        {"folder", [](const std::string& path, const fs::path&) { fs::create_directory(path); },
         "is a folder"},
        {"pipe", [](const std::string& path, const fs::path&) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "is a pipe"},
        {"link",
         [](const std::string& path, const fs::path& dir) {
             // The link leads to a sound database, so the link itself is the only reason to refuse
             // it.
             MakeDatabase((dir / "elsewhere.sqlite3").string(), "CREATE TABLE kept(x)");
             fs::create_symlink(dir / "elsewhere.sqlite3", path);
         },
         "is a symbolic link"},
        {"unwritable",
         [](const std::string& path, const fs::path&) {
             MakeDatabase(path, "CREATE TABLE kept(x)");
             fs::permissions(path, fs::perms::none);
         },
         "cannot be read and written by this user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (std::string(c.what) == "unwritable" && geteuid() == 0) continue;  // root may write anything
        c.make(path_, dir_);
        // symlink_status looks at the link and not at its target, so a link replaced by a regular
        // file would be noticed.
        const auto before = fs::symlink_status(path_).type();
        LogCapture log;
        auto prefs = SqlitePreferences::Open(path_);
        ASSERT_NE(prefs, nullptr);
        EXPECT_EQ(prefs->Path(), ":memory:");
        // The whole sentence is compared, since the player reads it as it stands.
        EXPECT_EQ(prefs->Notice(), "Progress cannot be saved: " + path_ + " " + c.problem +
                                       ". This game keeps your progress only until you quit.");
        EXPECT_TRUE(log.Contains(path_ + " " + c.problem));
        prefs->SetInt("Cash", 5);
        EXPECT_EQ(prefs->GetInt("Cash"), 5);
        prefs.reset();
        EXPECT_EQ(fs::symlink_status(path_).type(), before) << "left as it was";
        // Setting aside is for damaged stores. None of these paths may be renamed.
        for (const fs::path& file : FilesInDir())
            EXPECT_EQ(file.string().find(".corrupt-"), std::string::npos) << file;
    }
}

// A database at our path with another layout is ours but unusable: kept aside like a
// damaged one, and a fresh store that saves again opens in its place.
TEST_F(SqlitePreferencesTest, AStoreOfAnotherLayoutIsKeptAsideAndAFreshOneSaves) {
    // The first table lacks the expected columns. The second has the right names but is a view,
    // not a table. The third has the right columns, but nothing stops one key from having several
    // rows.
    const char* layouts[] = {
        "CREATE TABLE prefs(name TEXT, value INTEGER)",
        "CREATE TABLE t(x); CREATE VIEW prefs AS SELECT x AS key, 0 AS type, 0 AS ivalue, 0.0 AS fvalue FROM "
        "t",
        "CREATE TABLE prefs(key TEXT, type INTEGER, ivalue INTEGER, fvalue REAL)",  // key not unique
    };
    for (const char* sql : layouts) {
        SCOPED_TRACE(sql);
        TearDown();
        SetUp();
        MakeDatabase(path_, sql);
        // Taken before the store opens, to compare with the file set aside later.
        const std::string original = ReadAll(path_);
        LogCapture log;
        auto prefs = OpenFile();
        // The fresh store does save, so the player has nothing to be told; the log alone records
        // what happened.
        EXPECT_EQ(prefs->Notice(), "");
        EXPECT_TRUE(log.Contains("kept it as " + path_ + ".corrupt-")) << sql;
        prefs->SetInt("Cash", 12);
        prefs.reset();
        EXPECT_EQ(OpenFile()->GetInt("Cash"), 12);
        bool kept = false;
        // Looks for a set aside database whose bytes equal the original, so a file that was
        // changed before being moved doesn't count.
        for (const fs::path& file : FilesInDir())
            kept =
                kept || (file.string().find(".corrupt-") != std::string::npos &&
                         file.string().find("-wal") == std::string::npos &&
                         file.string().find("-shm") == std::string::npos && ReadAll(dir_ / file) == original);
        EXPECT_TRUE(kept);
    }
}

TEST_F(SqlitePreferencesTest, AnEmptyFileIsSaidSoAndAnIntPastThirtyTwoBitsIsClamped) {
    // Creates a file of zero bytes.
    std::ofstream(path_).close();
    {
        LogCapture log;
        auto prefs = OpenFile();
        EXPECT_TRUE(log.Contains("Preferences file " + path_ + " is empty (0 bytes)"));
        prefs->SetInt("Cash", 1);
    }
    // Writes behind the store's back, after the block above has closed it. SQLite integers hold 64
    // bits, so the column accepts 99999999999, far more than the 2147483647 an int can hold.
    MakeDatabase(
        path_,
        "INSERT INTO prefs(key, type, ivalue) VALUES ('Big', 0, 99999999999), ('Small', 0, -99999999999)");
    LogCapture log;
    auto prefs = OpenFile();
    EXPECT_EQ(prefs->GetInt("Big"), INT32_MAX);
    EXPECT_EQ(prefs->GetInt("Small"), INT32_MIN);
    // The ordinary entry is still there, so values out of range don't get the whole store set
    // aside.
    EXPECT_EQ(prefs->GetInt("Cash"), 1);
    EXPECT_TRUE(log.Contains("entry 'Big' in " + path_ +
                             " holds 99999999999, outside the range of an int; read as 2147483647"));
    EXPECT_TRUE(log.Contains("entry 'Small' in " + path_ +
                             " holds -99999999999, outside the range of an int; read as -2147483648"));
}

// The player's notice reaches the engine, where the renderer and the runners find it.
TEST_F(SqlitePreferencesTest, TheNoticeIsPostedToTheEngine) {
    // A folder where the file belongs makes the store fall back to memory, which is what brings up
    // the notice.
    fs::create_directory(path_);
    EngineOptions o;
    o.dataDir = dir_.string();
    auto engine = CreateEngine(o);
    // Exactly one notice, checked before it's indexed.
    ASSERT_EQ(RuntimeNotices::Of(*engine).Current().size(), 1u);
    EXPECT_EQ(RuntimeNotices::Of(*engine).Current()[0],
              "Progress cannot be saved: " + path_ +
                  " is a folder. This game keeps your progress only until you quit.");
    EXPECT_TRUE(fs::is_directory(path_));
}

TEST_F(SqlitePreferencesTest, AReadOnlyStoreIsPlayedInMemoryWithTheNotice) {
    {
        auto prefs = OpenFile();
        prefs->SetInt("Level_Number", 7);
        prefs->SetInt("Cash", 1234);
        prefs->SetFloat("G_Music", 0.25f);
    }
    const std::string before = ReadAll(path_);
    // Reading stays allowed, so unlike the unwritable case above the saved values can still be
    // loaded.
    ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
    // The player's engine: the saved progress is there, and the player is told changes stay.
    EngineOptions o;
    o.dataDir = dir_.string();
    auto engine = CreateEngine(o);
    IPreferences& prefs = engine->Prefs();
    EXPECT_EQ(prefs.GetInt("Level_Number"), 7);
    EXPECT_EQ(prefs.GetInt("Cash"), 1234);
    EXPECT_EQ(prefs.GetFloat("G_Music"), 0.25f);
    ASSERT_EQ(RuntimeNotices::Of(*engine).Current().size(), 1u);
    EXPECT_EQ(RuntimeNotices::Of(*engine).Current()[0], SqlitePreferences::ReadOnlyNotice(path_));
    // Play goes on in memory; the file is not touched.
    prefs.SetInt("Cash", 99);
    // The end of a frame is where a writable store would commit, so an attempt to write would come
    // here.
    prefs.EndFrame();
    EXPECT_EQ(prefs.GetInt("Cash"), 99);
    // Destroyed before the bytes are compared, so a write made while closing would show up too.
    engine.reset();
    EXPECT_EQ(ReadAll(path_), before);
    // Gives the file its write permission back before the folder is cleaned up.
    chmod(path_.c_str(), 0644);
}

// The size limit applies to a whole process and can't simply be raised again, so it's set in a
// child. Failed expectations there wouldn't reach the parent's test results, so the child answers
// with its exit code.
TEST_F(SqlitePreferencesTest, ADiskThatFillsDuringPlayTellsThePlayerOnce) {
    // A child under a file size limit: its writes past the limit fail as a full disk would.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills a process that writes past its limit. Ignored, it lets the
        // write fail with an error the store can handle.
        signal(SIGXFSZ, SIG_IGN);
        // Opened before the limit is set, so creating the store can't be what fails.
        auto prefs = SqlitePreferences::Open(path_, SqlitePreferences::Sync::Normal);
        std::vector<std::string> told;
        prefs->SetNoticeSink([&](const std::string& text) { told.push_back(text); });
        rlimit limit{256 * 1024, 256 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string padding(200, 'k');
        // 200 frames of 50 keys, each over 200 bytes long, come to more than 2000000 bytes, far
        // past the limit of 262144. The last key is 199 * 50 + 49 = 9999 with value 49, written
        // long after the file stopped growing.
        for (int frame = 0; frame < 200; ++frame) {
            prefs->BeginFrame();
            for (int i = 0; i < 50; ++i) prefs->SetInt(padding + std::to_string(frame * 50 + i), i);
            prefs->EndFrame();
        }
        // Told once, and the values of this run still read back from memory.
        const bool ok = told.size() == 1 && told[0] == SqlitePreferences::kDiskFullNotice &&
                        prefs->GetInt(padding + "9999") == 49 && prefs->PendingCount() > 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status means something only if the child ended by itself, so this comes before
    // reading it.
    ASSERT_TRUE(WIFEXITED(status)) << "the child was killed (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the full disk was not told to the player once";
}

}  // namespace
