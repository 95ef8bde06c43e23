// SQLite preferences: opening (with recovery from a damaged file), the cache, and the
// per-frame commit of everything written since the last one.
#include "platform/storage/SqlitePreferences.h"

#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "core/BitCast.h"
#include "core/CheckedFile.h"
#include "core/Log.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* MemoryPath = ":memory:";
// A commit waits this long for another connection's write lock before it gives up
// until the next frame; long enough to ride out a neighbour's commit, short enough
// not to stall a frame for long.
constexpr int BusyTimeoutMs = 100;
// While the disk keeps refusing, say so now and then instead of every frame.
constexpr int FailureLogInterval = 300;

// The type column: fixed numbers, so the file does not depend on the enum's order.
constexpr int TypeInt = 0;
constexpr int TypeFloat = 1;

bool IsCorruption(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string Describe(sqlite3* db, int rc) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return text + " (code " + std::to_string(rc) + ")";
}

// Runs one statement to the end; firstText gets column 0 of its first row.
int Run(sqlite3* db, const char* sql, std::string* firstText = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    bool first = true;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (first && firstText) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            *firstText = text ? reinterpret_cast<const char*>(text) : "";
        }
        first = false;
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// An int entry is 32 bits; a wider number in the file (edited by hand, or written
// by something else) is clamped as the game clamps its own counters, and said so.
int32_t StoredInt(const std::string& key, int64_t stored, const std::string& path) {
    const int64_t clamped = std::clamp<int64_t>(stored, INT32_MIN, INT32_MAX);
    if (clamped != stored)
        Log::Error("Preferences: entry '" + key + "' in " + path + " holds " + std::to_string(stored) +
                   ", outside the range of an int; read as " + std::to_string(clamped));
    return static_cast<int32_t>(clamped);
}

std::string Timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Renames a damaged database and its side files out of the way, keeping them for a
// look later. The -journal goes too: left behind, SQLite would play it back into the
// fresh file. Returns the new name, or empty if the database itself could not move.
std::string MoveAside(const std::string& path, std::string& error) {
    std::string base = path + ".corrupt-" + Timestamp();
    std::string target = base;
    std::error_code ec;
    for (int n = 2; fs::exists(target, ec) && n < 1000; ++n) target = base + "-" + std::to_string(n);
    fs::rename(path, target, ec);
    if (ec) {
        error = ec.message();
        return {};
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::string side = path + suffix;
        if (!fs::exists(side, ec)) continue;
        fs::rename(side, target + suffix, ec);
        if (ec) Log::Error("Preferences: could not move " + side + " aside: " + ec.message());
    }
    return target;
}

// Why the store must leave this path alone (not follow it, not replace it), or empty
// when it may open or create a database there. Only a plain file of ours, or nothing
// at all, is ours to use.
std::string PathProblem(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) return "is a symbolic link";
    if (S_ISDIR(st.st_mode)) return "is a folder";
    if (!S_ISREG(st.st_mode)) return S_ISFIFO(st.st_mode) ? "is a pipe" : "is not a regular file";
    if (static_cast<uintmax_t>(st.st_size) > CheckedFile::kStoreBytes)
        return "is " + std::to_string(st.st_size) + " bytes, more than a store of this game ever holds";
    if (access(path.c_str(), R_OK) != 0) return "cannot be read by this user";
    return {};
}

// A store that can be read but not written: a read-only file system, a file without
// write permission (respected even by a user who could override it), or a folder in
// which the store's side files cannot be made.
bool IsReadOnly(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return false;
    if ((st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0) return true;
    const std::string dir = fs::path(path).parent_path().string();
    return access(dir.empty() ? "." : dir.c_str(), W_OK) != 0;
}

// A file name as an SQLite URI path: the characters a URI gives a meaning escaped.
std::string UriPath(const std::string& path) {
    std::string out = "file:";
    for (char c : path) {
        if (c == '%')
            out += "%25";
        else if (c == '?')
            out += "%3f";
        else if (c == '#')
            out += "%23";
        else
            out += c;
    }
    return out;
}

// lastErrno: errno right after the failing call (SQLite does not always keep it for a
// write that hit the process's file size limit).
bool IsDiskFullCode(sqlite3* db, int rc, int lastErrno) {
    if ((rc & 0xff) == SQLITE_FULL) return true;
    if ((rc & 0xff) != SQLITE_IOERR) return false;
    return CheckedFile::IsDiskFull(lastErrno) || (db && CheckedFile::IsDiskFull(sqlite3_system_errno(db)));
}

// The layout this store writes; a file with another one under the same name is ours
// but unusable (an old or foreign version), so it is kept aside like a damaged one.
std::string LayoutProblem(sqlite3* db) {
    std::string kind;
    if (Run(db, "SELECT type FROM sqlite_master WHERE name = 'prefs'", &kind) != SQLITE_OK) return {};
    if (!kind.empty() && kind != "table") return "'prefs' is a " + kind + ", not a table";
    if (kind.empty()) return {};
    std::string columns;
    // Names in order, each with its place in the primary key (key alone is the key).
    Run(db,
        "SELECT group_concat(name || ':' || pk, ',') FROM "
        "(SELECT name, pk FROM pragma_table_info('prefs') ORDER BY cid)",
        &columns);
    if (columns != "key:1,type:0,ivalue:0,fvalue:0")
        return "the prefs table has the columns (" + columns + ")";
    return {};
}

}  // namespace

std::unique_ptr<SqlitePreferences> SqlitePreferences::Open(const std::string& path, Sync sync) {
    std::unique_ptr<SqlitePreferences> prefs(new SqlitePreferences());
    std::string reason;
    bool corrupt = false;
    if (path != MemoryPath) {
        if (std::string problem = PathProblem(path); !problem.empty()) {
            prefs->notice_ = "Progress cannot be saved: " + path + " " + problem +
                             ". This game keeps your progress only until you quit.";
            Log::Error("Preferences: " + path + " " + problem + "; it is left as it is");
            return prefs->OpenInMemory(sync) ? std::move(prefs) : nullptr;
        }
        if (IsReadOnly(path)) {
            // Progress that is there is played; what this run changes is kept in memory.
            if (prefs->OpenReadOnlyCopy(path, sync, reason)) {
                prefs->notice_ = ReadOnlyNotice(path);
                Log::Error("Preferences: " + path + " is read-only; its " +
                           std::to_string(prefs->cache_.size()) +
                           " entries are played, changes are kept in memory only");
                return prefs;
            }
            prefs->CloseConnection();
            prefs->cache_.clear();
            prefs->notice_ = "Progress cannot be saved: " + path + " is read-only and cannot be read (" +
                             reason + "). This game keeps your progress only until you quit.";
            Log::Error("Preferences: " + path + " is read-only and cannot be read: " + reason);
            return prefs->OpenInMemory(sync) ? std::move(prefs) : nullptr;
        }
        std::error_code ec;
        if (fs::exists(path, ec) && fs::file_size(path, ec) == 0 && !ec)
            Log::Info("Preferences file " + path + " is empty (0 bytes); a fresh store starts in it");
    }
    if (prefs->OpenConnection(path, sync, reason, corrupt)) return prefs;
    prefs->CloseConnection();

    if (corrupt && path != MemoryPath) {
        std::string error;
        std::string aside = MoveAside(path, error);
        if (!aside.empty()) {
            Log::Error("Preferences file " + path + " is damaged (" + reason + "); kept it as " + aside +
                       " and started a fresh store");
            if (prefs->OpenConnection(path, sync, reason, corrupt)) return prefs;
            prefs->CloseConnection();
            Log::Error("Preferences: could not create a fresh store at " + path + ": " + reason);
        } else {
            Log::Error("Preferences file " + path + " is damaged (" + reason +
                       ") and could not be moved aside: " + error);
        }
    } else {
        Log::Error("Preferences: could not open " + path + ": " + reason);
    }

    if (path == MemoryPath) return nullptr;
    prefs->notice_ = "Progress cannot be saved: " + path + " cannot be opened (" + reason +
                     "). This game keeps your progress only until you quit.";
    return prefs->OpenInMemory(sync) ? std::move(prefs) : nullptr;
}

std::string SqlitePreferences::ReadOnlyNotice(const std::string& path) {
    return "Progress cannot be saved: " + path +
           " is read-only. Your saved progress is played; this game keeps new progress only until you quit.";
}

bool SqlitePreferences::OpenReadOnlyCopy(const std::string& path, Sync sync, std::string& reason) {
    sqlite3* db = nullptr;
    // immutable: nothing (no -wal, no -shm) is made or read beside the file, which may
    // sit in a folder we cannot write either.
    int rc = sqlite3_open_v2(
        (UriPath(path) + "?immutable=1").c_str(), &db,
        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        if (std::string layout = LayoutProblem(db); !layout.empty()) {
            reason = "layout: " + layout;
            sqlite3_close(db);
            return false;
        }
        rc = LoadEntries(db, path);
    }
    if (rc != SQLITE_OK) {
        reason = Describe(db, rc);
        sqlite3_close(db);
        cache_.clear();
        return false;
    }
    sqlite3_close(db);
    Cache entries = std::move(cache_);
    if (!OpenInMemory(sync)) return false;
    cache_ = std::move(entries);
    path_ = path;
    return true;
}

int SqlitePreferences::LoadEntries(sqlite3* db, const std::string& path) {
    sqlite3_stmt* load = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT key, type, ivalue, fvalue FROM prefs", -1, &load, nullptr);
    if (rc != SQLITE_OK) return rc;
    int skipped = 0;
    while ((rc = sqlite3_step(load)) == SQLITE_ROW) {
        const char* key = reinterpret_cast<const char*>(sqlite3_column_text(load, 0));
        std::string keyText(key ? key : "", static_cast<size_t>(sqlite3_column_bytes(load, 0)));
        Entry entry;
        int type = sqlite3_column_int(load, 1);
        if (type == TypeInt) {
            entry.type = PrefEntry::Type::Int;
            entry.intValue = StoredInt(keyText, sqlite3_column_int64(load, 2), path);
        } else if (type == TypeFloat) {
            entry.type = PrefEntry::Type::Float;
            // The bits are the exact value; the REAL column is there for a person reading the file.
            entry.floatValue = sqlite3_column_type(load, 2) == SQLITE_INTEGER
                                   ? BitCast<float>(static_cast<uint32_t>(sqlite3_column_int64(load, 2)))
                                   : static_cast<float>(sqlite3_column_double(load, 3));
        } else {
            ++skipped;
            continue;
        }
        cache_[std::move(keyText)] = entry;
    }
    sqlite3_finalize(load);
    if (rc != SQLITE_DONE) {
        cache_.clear();
        return rc;
    }
    if (skipped > 0) {
        Log::Error("Preferences: skipped " + std::to_string(skipped) + " entries of unknown type in " + path);
    }
    return SQLITE_OK;
}

bool SqlitePreferences::OpenInMemory(Sync sync) {
    // The game still runs; progress of this run just is not kept.
    Log::Error("Preferences are kept in memory only for this run; nothing will be saved");
    std::string reason;
    bool corrupt = false;
    if (OpenConnection(MemoryPath, sync, reason, corrupt)) return true;
    CloseConnection();
    Log::Error("Preferences: could not open an in-memory store either: " + reason);
    return false;
}

std::unique_ptr<SqlitePreferences> SqlitePreferences::OpenInDir(const std::string& dir, Sync sync) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) Log::Error("Preferences: could not create the folder " + dir + ": " + ec.message());
    return Open((fs::path(dir) / FileName).string(), sync);
}

std::string SqlitePreferences::DefaultDataDir(const std::string& gameName) {
    fs::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG rules say a relative XDG_DATA_HOME is to be ignored.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* user = getpwuid(getuid());
            home = user ? user->pw_dir : nullptr;
        }
        base = fs::path(home && *home ? home : ".") / ".local" / "share";
    }
    fs::path dir = base / gameName;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) Log::Error("Preferences: could not create the data folder " + dir.string() + ": " + ec.message());
    std::string text = dir.string();
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

bool SqlitePreferences::OpenConnection(const std::string& path, Sync sync, std::string& reason,
                                       bool& corrupt) {
    path_ = path;
    corrupt = false;
    auto fail = [&](int rc, const char* step) {
        corrupt = IsCorruption(rc);
        reason = std::string(step) + ": " + Describe(db_, rc);
        return false;
    };

    // A link put in place after the check above is still not followed.
    int rc = sqlite3_open_v2(
        path.c_str(), &db_,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) return fail(rc, "open");
    sqlite3_extended_result_codes(db_, 1);
    // Until the file has proven good, closing must not checkpoint: that would fold a
    // damaged file's -wal into it and delete the -wal we mean to keep with it.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db_, BusyTimeoutMs);

    // Before anything writes to it (the journal mode does): a database of another
    // layout is kept aside as it was found.
    if (std::string layout = LayoutProblem(db_); !layout.empty()) {
        corrupt = true;
        reason = "layout: " + layout;
        return false;
    }
    // The first statement reads the header, so this is where a file of garbage shows.
    if (path != MemoryPath) {
        std::string mode;
        rc = Run(db_, "PRAGMA journal_mode=WAL", &mode);
        if (rc != SQLITE_OK) return fail(rc, "journal mode");
        if (mode != "wal")
            Log::Error("Preferences: " + path + " runs in journal mode '" + mode + "', not wal");
    }
    rc = Run(db_, sync == Sync::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    if (rc != SQLITE_OK) return fail(rc, "synchronous");

    std::string check;
    rc = Run(db_, "PRAGMA quick_check", &check);
    if (rc != SQLITE_OK) return fail(rc, "quick check");
    if (check != "ok") {
        corrupt = true;
        reason = "quick check: " + check;
        return false;
    }

    // ivalue holds an int's value or a float's 32 bits; fvalue repeats a float readably.
    rc = Run(db_,
             "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
             "ivalue INTEGER, fvalue REAL)");
    if (rc != SQLITE_OK) return fail(rc, "create table");

    rc = sqlite3_prepare_v3(db_,
                            "INSERT INTO prefs(key, type, ivalue, fvalue) VALUES(?1, ?2, ?3, ?4) "
                            "ON CONFLICT(key) DO UPDATE SET type = excluded.type, ivalue = excluded.ivalue, "
                            "fvalue = excluded.fvalue",
                            -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
    // The statements are fixed: a table that refuses them has another layout.
    auto layout = [&](int rc, const char* step) {
        fail(rc, step);
        corrupt = corrupt || (rc & 0xff) == SQLITE_ERROR;
        return false;
    };
    if (rc != SQLITE_OK) return layout(rc, "prepare");

    rc = LoadEntries(db_, path);
    if (rc != SQLITE_OK) return (rc & 0xff) == SQLITE_ERROR ? layout(rc, "load") : fail(rc, "load");
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return true;
}

void SqlitePreferences::CloseConnection() {
    sqlite3_finalize(upsert_);
    upsert_ = nullptr;
    sqlite3_close(db_);
    db_ = nullptr;
}

SqlitePreferences::~SqlitePreferences() {
    inFrame_ = false;
    if (!dirty_.empty() && !Commit()) {
        Log::Error("Preferences: " + std::to_string(dirty_.size()) + " changes could not be saved to " +
                   path_);
    }
    CloseConnection();
}

int32_t SqlitePreferences::GetInt(std::string_view key) {
    auto it = cache_.find(key);
    return it != cache_.end() && it->second.type == PrefEntry::Type::Int ? it->second.intValue : 0;
}

float SqlitePreferences::GetFloat(std::string_view key) {
    auto it = cache_.find(key);
    return it != cache_.end() && it->second.type == PrefEntry::Type::Float ? it->second.floatValue : 0.0f;
}

bool SqlitePreferences::HasKey(std::string_view key) {
    return cache_.find(key) != cache_.end();
}

void SqlitePreferences::SetInt(std::string_view key, int32_t value) {
    Entry entry;
    entry.type = PrefEntry::Type::Int;
    entry.intValue = value;
    Write(key, entry);
}

void SqlitePreferences::SetFloat(std::string_view key, float value) {
    Entry entry;
    entry.type = PrefEntry::Type::Float;
    entry.floatValue = value;
    Write(key, entry);
}

void SqlitePreferences::Write(std::string_view key, const Entry& value) {
    auto it = cache_.find(key);
    bool added = it == cache_.end();
    if (added) it = cache_.emplace(std::string(key), Entry{}).first;
    Entry& entry = it->second;
    // Sliders and counters often write what is already there; that needs no disk write.
    // Floats compare by bits so that -0.0 over 0.0 still counts as a change.
    bool same = !added && entry.type == value.type &&
                (value.type == PrefEntry::Type::Int
                     ? entry.intValue == value.intValue
                     : BitCast<uint32_t>(entry.floatValue) == BitCast<uint32_t>(value.floatValue));
    if (same) return;
    entry.type = value.type;
    entry.intValue = value.type == PrefEntry::Type::Int ? value.intValue : 0;
    entry.floatValue = value.type == PrefEntry::Type::Float ? value.floatValue : 0.0f;
    if (!entry.dirty) {
        entry.dirty = true;
        dirty_.push_back(&*it);
    }
    if (!inFrame_) Commit();
}

void SqlitePreferences::BeginFrame() {
    inFrame_ = true;
}

void SqlitePreferences::EndFrame() {
    inFrame_ = false;
    Commit();
}

bool SqlitePreferences::Commit() {
    if (dirty_.empty()) return true;
    int lastErrno = 0;
    int rc = Run(db_, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) {
        for (const auto* node : dirty_) {
            const Entry& entry = node->second;
            sqlite3_bind_text(upsert_, 1, node->first.data(), static_cast<int>(node->first.size()),
                              SQLITE_STATIC);
            if (entry.type == PrefEntry::Type::Int) {
                sqlite3_bind_int(upsert_, 2, TypeInt);
                sqlite3_bind_int(upsert_, 3, entry.intValue);
                sqlite3_bind_null(upsert_, 4);
            } else {
                sqlite3_bind_int(upsert_, 2, TypeFloat);
                // REAL alone would turn -0.0 into 0 and NaN into NULL; the bits keep it exact.
                sqlite3_bind_int64(upsert_, 3, BitCast<uint32_t>(entry.floatValue));
                sqlite3_bind_double(upsert_, 4, entry.floatValue);
            }
            rc = sqlite3_step(upsert_);
            if (rc != SQLITE_DONE) lastErrno = errno;
            sqlite3_reset(upsert_);
            if (rc != SQLITE_DONE) break;
            rc = SQLITE_OK;
        }
        sqlite3_clear_bindings(upsert_);
        if (rc == SQLITE_OK) {
            rc = Run(db_, "COMMIT");
            if (rc != SQLITE_OK) lastErrno = errno;
        }
    } else {
        lastErrno = errno;
    }
    if (rc != SQLITE_OK) {
        std::string why = Describe(db_, rc);
        // Read before the rollback, which resets the error the system gave.
        const bool diskFull = IsDiskFullCode(db_, rc, lastErrno);
        // A statement that failed inside the transaction leaves it open; nothing of it may stay.
        if (!sqlite3_get_autocommit(db_)) Run(db_, "ROLLBACK");
        if (failedCommits_ % FailureLogInterval == 0) {
            Log::Error(
                "Preferences: could not save " + std::to_string(dirty_.size()) + " changes to " + path_ +
                ": " + why +
                (failedCommits_ > 0 ? "; failed " + std::to_string(failedCommits_) + " times so far" : "") +
                "; will try again at the end of the next frame");
        }
        ++failedCommits_;
        if (!diskFullSaid_ && diskFull) {
            diskFullSaid_ = true;
            if (noticeSink_) noticeSink_(kDiskFullNotice);
        }
        return false;
    }
    for (auto* node : dirty_) node->second.dirty = false;
    dirty_.clear();
    if (failedCommits_ > 0) {
        Log::Info("Preferences: saved again after " + std::to_string(failedCommits_) + " failed attempts");
        failedCommits_ = 0;
    }
    return true;
}

std::vector<PrefEntry> SqlitePreferences::All() {
    std::vector<PrefEntry> entries;
    entries.reserve(cache_.size());
    for (const auto& [key, entry] : cache_) {
        PrefEntry e;
        e.key = key;
        e.type = entry.type;
        e.intValue = entry.intValue;
        e.floatValue = entry.floatValue;
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(),
              [](const PrefEntry& a, const PrefEntry& b) { return a.key < b.key; });
    return entries;
}
