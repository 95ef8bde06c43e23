// The preferences store on an SQLite file: every entry cached in memory at open,
// writes go through the cache and are committed in one transaction per frame.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/IPreferences.h"

struct sqlite3;
struct sqlite3_stmt;

class SqlitePreferences final : public IPreferences {
public:
    // How hard a commit pushes to the disk. Normal (WAL, sync at checkpoints) keeps
    // every commit across a killed process; Full also fsyncs the log on every commit,
    // so a power cut keeps the last frames too.
    enum class Sync { Normal, Full };

    static constexpr const char* FileName = "prefs.sqlite3";

    // Opens (or creates) the store at path; ":memory:" gives a store that lives only
    // as long as the object. A file that is not a database or fails its check is moved
    // aside to "<path>.corrupt-<time>" (with its -wal and -shm) and a fresh store is
    // made in its place, as is a database of ours with another table layout. A path
    // that must not be touched (a link, a folder, a pipe, a file we may not write) is
    // left alone. If no file can be used the store falls back to memory (logged as an
    // error, and said in Notice()) so the game still runs; nullptr only if even that fails.
    static std::unique_ptr<SqlitePreferences> Open(const std::string& path, Sync sync = Sync::Full);
    // Opens dir/prefs.sqlite3, creating dir if needed.
    static std::unique_ptr<SqlitePreferences> OpenInDir(const std::string& dir, Sync sync = Sync::Full);
    // $XDG_DATA_HOME/<game>/ (default ~/.local/share/<game>/), created if missing; ends in '/'.
    static std::string DefaultDataDir(const std::string& gameName);

    ~SqlitePreferences() override;
    SqlitePreferences(const SqlitePreferences&) = delete;
    SqlitePreferences& operator=(const SqlitePreferences&) = delete;

    // Reading a key as the other type than it was last written gives the absent
    // value (0 / 0.0f); HasKey is true for either type.
    int32_t GetInt(std::string_view key) override;
    void SetInt(std::string_view key, int32_t value) override;
    float GetFloat(std::string_view key) override;
    void SetFloat(std::string_view key, float value) override;
    bool HasKey(std::string_view key) override;

    void BeginFrame() override;
    void EndFrame() override;

    std::vector<PrefEntry> All() override;

    // The file behind the store (":memory:" when there is none).
    const std::string& Path() const { return path_; }
    // For the player, when progress of this run cannot be saved (the path is a folder,
    // a link, a pipe, or cannot be opened): what is wrong and that the game plays on.
    // Empty when the store is the file that was asked for (or ":memory:" was asked for).
    const std::string& Notice() const { return notice_; }
    // Entries written but not yet committed (an open frame, or a commit that failed).
    size_t PendingCount() const { return dirty_.size(); }
    // Told (once) when progress stops being saved during play: the disk is full, or the
    // file can no longer be written.
    void SetNoticeSink(std::function<void(const std::string&)> sink) { noticeSink_ = std::move(sink); }

    // The notice for a store that is read but cannot be written.
    static std::string ReadOnlyNotice(const std::string& path);
    static constexpr const char* kDiskFullNotice =
        "Progress cannot be saved: the disk is full. This game keeps your progress until you quit; "
        "free some space and it is saved again.";

private:
    struct Entry {
        PrefEntry::Type type = PrefEntry::Type::Int;
        int32_t intValue = 0;
        float floatValue = 0.0f;
        bool dirty = false;
    };
    // Lets the cache be searched with a string_view without building a string.
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    using Cache = std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>>;

    SqlitePreferences() = default;
    // One attempt at opening path: false with reason filled in; corrupt tells a damaged
    // file (move it aside) from one that cannot be reached (leave it alone).
    bool OpenConnection(const std::string& path, Sync sync, std::string& reason, bool& corrupt);
    void CloseConnection();
    // Opens this store in memory instead of on a file; false if even that fails.
    bool OpenInMemory(Sync sync);
    // Reads every entry of a store we may not write into the cache, then keeps playing in
    // memory; false with reason when the file cannot be read as a store.
    bool OpenReadOnlyCopy(const std::string& path, Sync sync, std::string& reason);
    // Loads the prefs table of db into the cache; an SQLite code.
    int LoadEntries(sqlite3* db, const std::string& path);
    void Write(std::string_view key, const Entry& value);
    bool Commit();

    std::string path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    Cache cache_;
    // Map nodes never move or go away (nothing deletes an entry), so pointers stay valid.
    std::vector<Cache::value_type*> dirty_;
    bool inFrame_ = false;
    int failedCommits_ = 0;
    std::string notice_;
    std::function<void(const std::string&)> noticeSink_;
    bool diskFullSaid_ = false;
};
