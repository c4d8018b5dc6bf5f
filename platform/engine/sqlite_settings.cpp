// The settings store on SQLite: one table read whole at opening, every change written through in its own
// durable transaction, and a save that cannot be written left exactly as it was.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>

#include "platform/engine/log.h"
#include "platform/engine/settings.h"

namespace engine {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings("
    "key TEXT PRIMARY KEY NOT NULL, "
    "type TEXT NOT NULL CHECK(type IN ('int','text')), "
    "value NOT NULL)";

/// Marks the file as this game's save ("KALO"), so that another program's database is never taken for one.
constexpr int32_t kApplicationId = 0x4B414C4F;
/// The layout of the save; a file of a later one was written by a newer version of the game.
constexpr int32_t kSaveVersion = 1;
/// A save the game writes holds a few dozen rows in a few pages (a row more per coin purchase). A file far
/// beyond these was not written by it, and reading it would hold up the start: it is left as it is.
constexpr int64_t kMaxSaveBytes = 32ll << 20;
constexpr size_t kMaxRows = 100000;
/// Unreadable rows named one by one in the log.
constexpr size_t kUnreadableLines = 10;

/// What a failed SQLite call means for the save.
/// Never: a damaged save that could not be moved aside. Link, Directory, NotAFile: what lies at the save's
/// name (or a side file's) is not a plain file. Foreign: another program's database. Newer: a save of a
/// later layout than this game knows.
enum class Trouble {
  None,
  Corrupt,
  Busy,
  Full,
  ReadOnly,
  Other,
  Never,
  Link,
  Directory,
  NotAFile,
  Foreign,
  Newer,
  TooBig,  ///< far bigger than any save the game writes
};

/// `sysErrno`: the operating system's error behind an I/O failure, when SQLite knows it.
Trouble Classify(int rc, int sysErrno = 0) {
  if ((rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_CANTOPEN) {
    if (sysErrno == ENOSPC || sysErrno == EDQUOT) return Trouble::Full;
    if (sysErrno == EROFS || sysErrno == EACCES || sysErrno == EPERM) return Trouble::ReadOnly;
  }
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return Trouble::None;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return Trouble::Corrupt;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Trouble::Busy;
    case SQLITE_FULL:
      return Trouble::Full;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return Trouble::ReadOnly;
    default:
      return Trouble::Other;
  }
}

/// The player-facing reason a run's progress is not being saved.
std::string ReasonText(Trouble t) {
  switch (t) {
    case Trouble::Full:
      return "the disk is full";
    case Trouble::ReadOnly:
      return "the save is read-only";
    case Trouble::Busy:
      return "the save is in use by another program";
    case Trouble::Corrupt:
      return "the save is damaged";
    case Trouble::Link:
      return "the save is a link";
    case Trouble::Directory:
      return "the save is a directory";
    case Trouble::NotAFile:
      return "the save is not a file";
    case Trouble::Foreign:
      return "the save is another program's database";
    case Trouble::Newer:
      return "the save is from a newer version of the game";
    case Trouble::TooBig:
      return "the save is far bigger than any the game writes";
    default:
      return "the save cannot be written";
  }
}

const char* JournalName(SqliteJournal j) {
  switch (j) {
    case SqliteJournal::Wal:
      return "wal";
    case SqliteJournal::Delete:
      return "delete";
    case SqliteJournal::Truncate:
      return "truncate";
    case SqliteJournal::Persist:
      return "persist";
  }
  return "wal";
}

std::string ColumnText(sqlite3_stmt* s, int col) {
  const unsigned char* t = sqlite3_column_text(s, col);
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s, col))) : "";
}

/// Runs one statement to its end; the SQLite result code.
int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

/// One statement's single text answer (pragmas).
int QueryText(sqlite3* db, const char* sql, std::string& answer) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      answer = ColumnText(s, 0);
      rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
      answer.clear();
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(s);
  return rc;
}

/// A SQLite "file:" address for a path, so that "?" and "#" in folder names stay part of the path.
std::string FileUri(const std::string& path) {
  std::string uri = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
      uri += buf;
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

/// What reading a save found.
struct Opened {
  sqlite3* db = nullptr;
  SettingsStore::Values values;
  /// Rows kept in the file that could not be read, with what they hold: copied before anything replaces them.
  std::map<std::string, std::string, std::less<>> unreadable;
  bool read = false;  ///< values hold the whole save
  Trouble trouble = Trouble::None;
  std::string detail;  ///< SQLite's words for the trouble
  std::string aside;   ///< where a damaged save was moved
};

void Note(Opened& o, int rc, sqlite3* db) {
  o.trouble = Classify(rc, db ? sqlite3_system_errno(db) : 0);
  o.detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

/// A text in quotes for a log line, cut short: a hostile value is not echoed back whole.
std::string Quoted(std::string_view text) {
  constexpr size_t kShown = 40;
  if (text.size() <= kShown) return "\"" + std::string(text) + "\"";
  return "\"" + std::string(text.substr(0, kShown)) + "...\" (" + std::to_string(text.size()) + " bytes)";
}

/// The integer a text spells, with nothing else in it ("17500", "-3"); false for anything more or less.
bool CleanInt(std::string_view text, int32_t& out) {
  size_t i = !text.empty() && text[0] == '-';
  if (text.size() <= i || text.size() > 11) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  if (text[0] == '-') v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

/// Whether the file is this game's save: ours by its application id, or (a save from before the id) a file
/// whose only table is the settings table. Another program's database, or one of a later layout, is noted
/// as the trouble and left alone.
bool IsOurs(Opened& o) {
  std::string id, version;
  int rc = QueryText(o.db, "PRAGMA application_id", id);
  if (rc == SQLITE_OK) rc = QueryText(o.db, "PRAGMA user_version", version);
  if (rc != SQLITE_OK) return Note(o, rc, o.db), false;
  long long appId = std::atoll(id.c_str()), layout = std::atoll(version.c_str());
  std::vector<std::string> tables;
  sqlite3_stmt* s = nullptr;
  rc = sqlite3_prepare_v2(
      o.db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'", -1, &s,
      nullptr);
  while (rc == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) tables.push_back(ColumnText(s, 0));
  sqlite3_finalize(s);
  if (rc != SQLITE_OK) return Note(o, rc, o.db), false;
  bool onlyOurTable = tables.empty() || (tables.size() == 1 && tables[0] == "settings");
  if ((appId != 0 && appId != kApplicationId) || !onlyOurTable) {
    o.trouble = Trouble::Foreign;
    o.detail = appId != 0 && appId != kApplicationId       ? "application id " + id
               : tables.empty() || tables[0] != "settings" ? "a table \"" + tables[0] + "\" and no settings table"
                                                           : "tables besides the settings table";
    return false;
  }
  if (layout > kSaveVersion) {
    o.trouble = Trouble::Newer;
    o.detail = "layout " + version + ", this game knows up to " + std::to_string(kSaveVersion);
    return false;
  }
  return true;
}

/// Reads every row; false with the trouble noted when the file cannot be read.
bool ReadAll(Opened& o, Log& log) {
  std::string check;
  int rc = QueryText(o.db, "PRAGMA quick_check", check);
  if (rc != SQLITE_OK) return Note(o, rc, o.db), false;
  if (check != "ok") {
    o.trouble = Trouble::Corrupt;
    o.detail = "integrity check: " + check.substr(0, 200);
    return false;
  }
  if (!IsOurs(o)) return false;
  sqlite3_stmt* s = nullptr;
  rc = sqlite3_prepare_v2(o.db, "SELECT key, type, value FROM settings", -1, &s, nullptr);
  if (rc != SQLITE_OK) {
    std::string why = sqlite3_errmsg(o.db);
    sqlite3_finalize(s);
    if (Classify(rc) != Trouble::Other) return Note(o, rc, o.db), false;
    std::string table;
    QueryText(o.db, "SELECT name FROM sqlite_master WHERE type='table' AND name='settings'", table);
    if (table.empty()) {
      // A database without our table yet (a file created empty): nothing stored.
      o.read = true;
      return true;
    }
    // A table of another shape: some other program's or another version's file, not ours to change.
    o.trouble = Trouble::Foreign;
    o.detail = "its settings table has another layout (" + why + ")";
    return false;
  }
  size_t rows = 0;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    if (++rows > kMaxRows) {
      sqlite3_finalize(s);
      o.values.clear();
      o.unreadable.clear();
      o.trouble = Trouble::TooBig;
      o.detail = "more than " + std::to_string(kMaxRows) + " settings";
      return false;
    }
    std::string key = ColumnText(s, 0);
    std::string type = ColumnText(s, 1);
    // A row is read by what it holds: a tag that disagrees with a clean value (an owned list tagged "int")
    // loses nothing, and the next write stores it with its right tag.
    switch (sqlite3_column_type(s, 2)) {
      case SQLITE_INTEGER: {
        sqlite3_int64 v = sqlite3_column_int64(s, 2);
        if (v >= INT32_MIN && v <= INT32_MAX) {
          o.values[key] = static_cast<int32_t>(v);
          continue;
        }
        o.unreadable[key] = "the number " + std::to_string(v) + ", out of range";
        break;
      }
      case SQLITE_FLOAT: {
        double v = sqlite3_column_double(s, 2);
        if (v >= INT32_MIN && v <= INT32_MAX && v == static_cast<double>(static_cast<int32_t>(v))) {
          o.values[key] = static_cast<int32_t>(v);
          continue;
        }
        o.unreadable[key] = "the number " + std::to_string(v);
        break;
      }
      case SQLITE_TEXT:
        o.values[key] = ColumnText(s, 2);
        continue;
      default:
        o.unreadable[key] = "a blob of " + std::to_string(sqlite3_column_bytes(s, 2)) + " bytes";
        break;
    }
    // A few lines name what they hold; a save full of such rows is one more line, not one each.
    if (o.unreadable.size() <= kUnreadableLines)
      log.Error("Setting " + Quoted(key) + " (tagged " + Quoted(type) + ") holds " + o.unreadable[key] +
                ", which the game cannot read; it stays in the file until a copy of the save is kept");
  }
  if (o.unreadable.size() > kUnreadableLines)
    log.Error("Settings store: " + std::to_string(o.unreadable.size() - kUnreadableLines) +
              " more settings hold values the game cannot read; they stay in the file until a copy is kept");
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return Note(o, rc, o.db), false;
  o.read = true;
  return true;
}

/// What lies at a path, by lstat: never followed. Trouble::None for a plain file or nothing at all.
Trouble WhatIsAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Trouble::None;
  if (S_ISLNK(st.st_mode)) return Trouble::Link;
  if (S_ISDIR(st.st_mode)) return Trouble::Directory;
  if (!S_ISREG(st.st_mode)) return Trouble::NotAFile;
  return Trouble::None;
}

/// The save's file and its side files, checked before SQLite opens any of them: a link planted in the data
/// folder is never followed, and a directory or device is named for what it is.
Opened CheckPlace(const std::string& path) {
  Opened o;
  int64_t bytes = 0;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::string name = path + suffix;
    Trouble t = WhatIsAt(name);
    struct stat st {};
    if (t == Trouble::None && ::lstat(name.c_str(), &st) == 0) bytes += st.st_size;
    if (t == Trouble::None && bytes > kMaxSaveBytes) {
      o.trouble = Trouble::TooBig;
      o.detail = std::to_string(bytes) + " bytes with its journal";
      return o;
    }
    if (t == Trouble::None) continue;
    o.trouble = t;
    o.detail = "\"" + name + "\" is " +
               (t == Trouble::Link        ? "a link, which the game does not follow"
                : t == Trouble::Directory ? "a directory"
                                          : "not a plain file");
    return o;
  }
  return o;
}

/// Opens the save for reading and writing; SQLITE_OK with `db` set, or the failure with `db` null.
int OpenRw(const std::string& path, int busyMs, sqlite3*& db, std::string& detail, int& sysErrno) {
  db = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1) {
    rc = SQLITE_READONLY;
    detail = "the file is write-protected";
  } else if (rc != SQLITE_OK) {
    detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sysErrno = db ? sqlite3_system_errno(db) : 0;
  }
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    db = nullptr;
    return rc;
  }
  sqlite3_busy_timeout(db, busyMs);
  return rc;
}

/// Sets an open save up for writing (journal, durability, table), retrying busy answers until `busyMs`
/// have passed.
int Configure(sqlite3* db, const SqliteSettingsOptions& options, int busyMs, Log& log, std::string& detail,
              int& sysErrno) {
  int rc = SQLITE_OK;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyMs);
  while (true) {
    std::string mode;
    rc = QueryText(db, (std::string("PRAGMA journal_mode=") + JournalName(options.journal)).c_str(), mode);
    if (rc == SQLITE_OK && mode != JournalName(options.journal))
      log.Error("Settings store: journal mode " + mode + " instead of " + JournalName(options.journal));
    if (rc == SQLITE_OK) rc = Exec(db, "PRAGMA synchronous=FULL");
    if (rc == SQLITE_OK) rc = Exec(db, kSchema);
    // The file says whose it is (a save from before the mark gets it now).
    std::string id;
    if (rc == SQLITE_OK) rc = QueryText(db, "PRAGMA application_id", id);
    if (rc == SQLITE_OK && std::atoll(id.c_str()) != kApplicationId)
      rc = Exec(db, ("PRAGMA application_id=" + std::to_string(kApplicationId) +
                     "; PRAGMA user_version=" + std::to_string(kSaveVersion))
                        .c_str());
    if (rc == SQLITE_OK && options.maxPageCount > 0)
      rc = Exec(db, ("PRAGMA max_page_count=" + std::to_string(options.maxPageCount)).c_str());
    if (Classify(rc) != Trouble::Busy || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (rc != SQLITE_OK) {
    detail = sqlite3_errmsg(db);
    sysErrno = sqlite3_system_errno(db);
  }
  return rc;
}

/// Opens only to read: a write-protected file or folder, or a save another program is busy with.
Opened OpenReadOnly(const std::string& path, Log& log) {
  Opened o;
  for (bool immutable : {false, true}) {
    // Without a writable folder SQLite may be unable to read a WAL file; unchanging, it reads the file alone.
    int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW | (immutable ? SQLITE_OPEN_URI : 0);
    std::string name = immutable ? FileUri(path) : path;
    o = Opened{};
    int rc = sqlite3_open_v2(name.c_str(), &o.db, flags, nullptr);
    if (rc != SQLITE_OK) {
      Note(o, rc, o.db);
      sqlite3_close(o.db);
      o.db = nullptr;
      continue;
    }
    sqlite3_busy_timeout(o.db, 200);
    bool read = ReadAll(o, log);
    sqlite3_close(o.db);
    o.db = nullptr;
    if (read || o.trouble == Trouble::Corrupt || o.trouble == Trouble::Busy) return o;
  }
  return o;
}

std::string UtcStamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

/// A free name beside the save for a copy of it: "<path>.<tag>-<UTC time>", numbered when taken.
std::string FreeName(const std::string& path, const char* tag) {
  std::string base = path + "." + tag + "-" + UtcStamp();
  std::string name = base;
  struct stat st {};
  for (int n = 1; ::lstat(name.c_str(), &st) == 0; ++n) name = base + "-" + std::to_string(n);
  return name;
}

/// The file name alone, for what the player reads.
std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

/// Moves a save and its side files aside to "<path>.<tag>-<time>" (nothing is ever deleted); where it went,
/// or empty when it cannot be moved.
std::string MoveAside(const std::string& path, const char* tag, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string aside = FreeName(path, tag);
  fs::rename(path, aside, ec);
  if (ec) {
    error = ec.message();
    return {};
  }
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::string side = path + suffix;
    if (fs::exists(fs::symlink_status(side, ec))) fs::rename(side, aside + suffix, ec);
  }
  return aside;
}

/// A file's identity: its device and inode. Telling whether a folder or file is still the one opened.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};

bool IdOf(const std::string& path, FileId& id, bool follow) {
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

class SqliteSettingsStore : public MemorySettingsStore {
 public:
  enum class Disk {
    Saving,   ///< the file holds what the cache holds
    Failing,  ///< a write failed: the file holds an earlier state the player saw; each save tries again
    Never,    ///< read-only, busy or unreadable: the file is never written in this run
  };

  SqliteSettingsStore(sqlite3* db, Log& log, std::string path, SqliteSettingsOptions options, Disk disk,
                      std::string reason, Opened& opened)
      : MemorySettingsStore(&log), path_(std::move(path)), options_(std::move(options)), disk_(disk) {
    notSaving_ = std::move(reason);
    values_ = std::move(opened.values);
    for (auto& [key, value] : values_) fromFile_.insert(key);
    for (auto& [key, what] : opened.unreadable) odd_.insert(key);
    folder_ = std::filesystem::path(path_).parent_path().string();
    if (folder_.empty()) folder_ = ".";
    if (!opened.aside.empty())
      notice_ = "the save was damaged: it is kept as " + FileName(opened.aside) + ", and a new one was started";
    if (db) Attach(db);
  }
  ~SqliteSettingsStore() override { Detach(); }

  std::string saveNotice() const override { return notice_; }

  void KeepBeforeReplacing(std::string_view key) override {
    if (!copied_ && fromFile_.count(key)) odd_.insert(std::string(key));
  }

  // A value from the file that the game reads as the other type is read by what it spells: a count stored
  // as the text "17500" is 17500 coins.
  int32_t GetInt(std::string_view key, int32_t def) override {
    int32_t v = 0;
    if (auto it = values_.find(key); it != values_.end() && fromFile_.count(key))
      if (auto* text = std::get_if<std::string>(&it->second); text && CleanInt(*text, v)) return v;
    return MemorySettingsStore::GetInt(key, def);
  }
  std::string GetString(std::string_view key, std::string_view def) override {
    if (auto it = values_.find(key); it != values_.end() && fromFile_.count(key))
      if (auto* v = std::get_if<int32_t>(&it->second)) return std::to_string(*v);
    return MemorySettingsStore::GetString(key, def);
  }

 protected:
  bool Persist(const Values& before, const Values& after) override {
    if (disk_ != Disk::Never && db_ && !StillInPlace()) return Relocate(after);
    switch (disk_) {
      case Disk::Saving:
        return WriteChanges(before, after);
      case Disk::Failing:
        return RewriteAll(after);
      case Disk::Never:
        return false;
    }
    return false;
  }

 private:
  void Attach(sqlite3* db) {
    db_ = db;
    sqlite3_busy_timeout(db_, options_.writeBusyTimeoutMs);
    Prepare(put_,
            "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) "
            "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    Prepare(del_, "DELETE FROM settings WHERE key = ?1");
    placeKnown_ = IdOf(folder_, folderId_, true) && IdOf(path_, fileId_, false);
  }

  void Detach() {
    for (sqlite3_stmt* s : {put_, del_}) sqlite3_finalize(s);
    put_ = del_ = nullptr;
    sqlite3_close(db_);
    db_ = nullptr;
  }

  void Prepare(sqlite3_stmt*& s, const char* sql) {
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) s = nullptr;
  }

  int Put(const std::string& key, const Value& value) {
    if (!put_) return SQLITE_ERROR;
    sqlite3_bind_text(put_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (auto* i = std::get_if<int32_t>(&value)) {
      sqlite3_bind_text(put_, 2, "int", 3, SQLITE_STATIC);
      sqlite3_bind_int(put_, 3, *i);
    } else {
      const std::string& t = std::get<std::string>(value);
      sqlite3_bind_text(put_, 2, "text", 4, SQLITE_STATIC);
      sqlite3_bind_text(put_, 3, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    return Step(put_);
  }

  int Delete(const std::string& key) {
    if (!del_) return SQLITE_ERROR;
    sqlite3_bind_text(del_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    return Step(del_);
  }

  static int Step(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  /// Runs `body` inside one write transaction; the SQLite result of the whole.
  template <class Body>
  int Transaction(Body body) {
    int rc = Exec(db_, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) rc = body();
    if (rc == SQLITE_OK) rc = Exec(db_, "COMMIT");
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK");
    return rc;
  }

  bool WriteChanges(const Values& before, const Values& after) {
    std::vector<const std::pair<const std::string, Value>*> puts;
    std::vector<const std::string*> deletes;
    bool replacesOdd = false;
    for (auto& kv : after) {
      auto it = before.find(kv.first);
      if (it == before.end() || it->second != kv.second) {
        puts.push_back(&kv);
        replacesOdd = replacesOdd || odd_.count(kv.first);
      }
    }
    for (auto& kv : before)
      if (after.find(kv.first) == after.end()) {
        deletes.push_back(&kv.first);
        replacesOdd = replacesOdd || odd_.count(kv.first);
      }
    // Nothing changed: the file already holds it.
    if (puts.empty() && deletes.empty()) return true;
    if (replacesOdd && !KeepCopy()) return false;
    int rc = Transaction([&] {
      int r = SQLITE_OK;
      for (auto* kv : puts)
        if ((r = Put(kv->first, kv->second)) != SQLITE_OK) return r;
      for (auto* key : deletes)
        if ((r = Delete(*key)) != SQLITE_OK) return r;
      return r;
    });
    if (rc == SQLITE_OK) {
      for (auto* kv : puts) Rewritten(kv->first);
      for (auto* key : deletes) Rewritten(*key);
      return Durable();
    }
    StartFailing(rc);
    return false;
  }

  /// The key's row now holds what this run wrote.
  void Rewritten(const std::string& key) {
    if (auto it = fromFile_.find(key); it != fromFile_.end()) fromFile_.erase(it);
  }

  bool RewriteAll(const Values& after) {
    // Tried on every save while failing, so it never waits for a lock.
    if (!db_) {
      sqlite3* db = nullptr;
      std::string detail;
      int sysErrno = 0;
      int rc = OpenRw(path_, 0, db, detail, sysErrno);
      if (rc == SQLITE_OK && (rc = Configure(db, options_, 0, *log(), detail, sysErrno)) != SQLITE_OK)
        sqlite3_close(db);
      if (rc != SQLITE_OK) {
        if (notSaving_.empty()) notSaving_ = ReasonText(Classify(rc, sysErrno));
        return false;
      }
      Attach(db);
    }
    // Every row goes, the odd ones too: they are copied first.
    if (!odd_.empty() && !KeepCopy()) return false;
    sqlite3_busy_timeout(db_, 0);
    int rc = Transaction([&] {
      int r = Exec(db_, "DELETE FROM settings");
      for (auto& [key, value] : after)
        if (r == SQLITE_OK) r = Put(key, value);
      return r;
    });
    sqlite3_busy_timeout(db_, options_.writeBusyTimeoutMs);
    if (rc != SQLITE_OK) {
      if (notSaving_.empty()) notSaving_ = ReasonText(Classify(rc, sqlite3_system_errno(db_)));
      return false;
    }
    disk_ = Disk::Saving;
    notSaving_.clear();
    fromFile_.clear();
    log()->Info("Settings store: saving again; \"" + path_ + "\" holds this run's progress");
    return Durable();
  }

  bool Durable() {
    if (options_.afterDurableWrite) options_.afterDurableWrite();
    return true;
  }

  // A save that cannot be written says so once; the file keeps the last state that was written whole.
  void StartFailing(int rc, const std::string& detail = "") {
    Trouble t = Classify(rc, db_ ? sqlite3_system_errno(db_) : 0);
    disk_ = t == Trouble::ReadOnly ? Disk::Never : Disk::Failing;
    notSaving_ = ReasonText(t);
    log()->Error("Settings store: cannot save to \"" + path_ + "\": " + notSaving_ + " (" +
                 (detail.empty() && db_ ? std::string(sqlite3_errmsg(db_)) : detail) +
                 "); the game goes on and keeps this run's progress in memory");
  }

  /// Copies the whole save, as the file holds it, to a new file beside it before a write replaces a row the
  /// game could not read; once per run. False (the write must not happen) when no copy can be made.
  bool KeepCopy() {
    if (copied_ || odd_.empty()) return true;
    std::string name = FreeName(path_, "backup");
    sqlite3* copy = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &copy,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_backup* b = sqlite3_backup_init(copy, "main", db_, "main");
      rc = b ? sqlite3_backup_step(b, -1) : sqlite3_errcode(copy);
      int finish = b ? sqlite3_backup_finish(b) : SQLITE_OK;
      if (rc == SQLITE_DONE) rc = finish;
    }
    std::string why = copy ? sqlite3_errmsg(copy) : sqlite3_errstr(rc);
    int closed = sqlite3_close(copy);
    if (rc == SQLITE_OK) rc = closed;
    if (rc != SQLITE_OK) {
      std::error_code ec;
      std::filesystem::remove(name, ec);
      // Said once, when saving stops; a failing store tries again at each save.
      if (disk_ == Disk::Saving)
        StartFailing(rc, "no copy of the save can be kept before replacing a value it cannot read: " + why);
      return false;
    }
    copied_ = true;
    std::string keys;
    for (auto& k : odd_) keys += (keys.empty() ? "" : ", ") + Quoted(k);
    log()->Error("Settings store: kept a copy of the whole save as \"" + name + "\" before replacing " + keys +
                 ", which the game could not read as stored");
    notice_ = "a value in the save could not be read: the save is copied to " + FileName(name);
    return true;
  }

  /// Whether the folder and the file are still the ones this store opened (nobody deleted or replaced them).
  bool StillInPlace() const {
    if (!placeKnown_) return true;
    FileId folder, file;
    return IdOf(folder_, folder, true) && folder == folderId_ && IdOf(path_, file, false) && file == fileId_;
  }

  /// The folder or the save was deleted or replaced under the running game: makes them again and writes the
  /// whole run there, so that nothing played since is lost.
  bool Relocate(const Values& after) {
    FileId folder;
    bool folderGone = !(IdOf(folder_, folder, true) && folder == folderId_);
    Detach();
    placeKnown_ = false;
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    std::string why;
    if (options_.reclaimFolder && !options_.reclaimFolder(why)) {
      disk_ = Disk::Never;
      notSaving_ = why;
      log()->Error("Settings store: the data folder \"" + folder_ + "\" was replaced while the game ran and " + why +
                   "; this run's progress is kept in memory");
      return false;
    }
    std::string what = folderGone ? "the data folder \"" + folder_ + "\"" : "the save \"" + path_ + "\"";
    log()->Error("Settings store: " + what +
                 " was deleted or replaced while the game ran; writing the whole run to \"" + path_ + "\" again");
    // Whatever stands at the save's name now is someone else's: it is kept beside the new save.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
      std::string error, aside = MoveAside(path_, "replaced", error);
      if (aside.empty()) {
        disk_ = Disk::Never;
        notSaving_ = "the save was replaced and cannot be moved aside";
        log()->Error("Settings store: \"" + path_ + "\" cannot be moved aside (" + error +
                     "); this run's progress is kept in memory");
        return false;
      }
      log()->Error("Settings store: moved the file found at \"" + path_ + "\" to \"" + aside + "\"");
    }
    odd_.clear();  // what could not be read went with the old file
    disk_ = Disk::Failing;
    if (!RewriteAll(after)) {
      log()->Error("Settings store: \"" + path_ + "\" cannot be made again: " + notSaving_ +
                   "; the game goes on and keeps this run's progress in memory");
      return false;
    }
    notice_ = (folderGone ? "the data folder was deleted while the game ran: it was made again"
                          : "the save was deleted while the game ran: it was made again") +
              std::string(" with all your progress");
    return true;
  }

  std::string path_;
  std::string folder_;
  SqliteSettingsOptions options_;
  Disk disk_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
  sqlite3_stmt* del_ = nullptr;
  /// What the player should hear about the save (SettingsStore::saveNotice).
  std::string notice_;
  /// Keys whose value is still the one read from the file.
  std::set<std::string, std::less<>> fromFile_;
  /// Keys whose stored row the game could not use whole; the save is copied before one is replaced.
  std::set<std::string, std::less<>> odd_;
  bool copied_ = false;
  /// The identities of the folder and the save as opened.
  bool placeKnown_ = false;
  FileId folderId_, fileId_;
};

/// Opens the save, reads it whole, then sets it up for writing; a damaged save is moved aside and a fresh one
/// started. Reading comes first, so that a save this game cannot use is not changed at all.
Opened OpenForWriting(const std::string& path, const SqliteSettingsOptions& options, Log& log) {
  std::string aside;
  for (int attempt = 0;; ++attempt) {
    Opened o;
    o.aside = aside;
    int sysErrno = 0;
    int rc = OpenRw(path, options.openBusyTimeoutMs, o.db, o.detail, sysErrno);
    if (rc != SQLITE_OK) {
      o.trouble = Classify(rc, sysErrno);
    } else if (!ReadAll(o, log)) {
      sqlite3_close(o.db);
      o.db = nullptr;
    } else if ((rc = Configure(o.db, options, options.openBusyTimeoutMs, log, o.detail, sysErrno)) != SQLITE_OK) {
      o.trouble = Classify(rc, sysErrno);
      sqlite3_close(o.db);
      o.db = nullptr;
    }
    if (o.trouble != Trouble::Corrupt || attempt > 0) return o;
    std::string error;
    aside = MoveAside(path, "corrupt", error);
    if (aside.empty()) {
      log.Error("Settings store \"" + path + "\" is damaged (" + o.detail + ") and cannot be moved aside: " + error);
      o.trouble = Trouble::Never;
      return o;
    }
    log.Error("Settings store \"" + path + "\" was damaged (" + o.detail + "); moved it to \"" + aside +
              "\" and started a fresh one");
  }
}

/// Troubles that leave the file exactly as it is, unread: it is not the game's to open.
bool LeftUnread(Trouble t) {
  return t == Trouble::Link || t == Trouble::Directory || t == Trouble::NotAFile || t == Trouble::Foreign ||
         t == Trouble::Newer || t == Trouble::TooBig;
}

}  // namespace

std::unique_ptr<SettingsStore> OpenSqliteSettings(const std::string& path, Log& log, SqliteSettingsOptions options) {
  namespace fs = std::filesystem;
  using Disk = SqliteSettingsStore::Disk;
  std::error_code ec;
  Opened o = CheckPlace(path);
  if (o.trouble == Trouble::None) o = OpenForWriting(path, options, log);
  if (o.read && o.db)
    return std::make_unique<SqliteSettingsStore>(o.db, log, path, std::move(options), Disk::Saving, "", o);

  bool exists = fs::is_regular_file(fs::symlink_status(path, ec));
  if (!o.read && exists && o.trouble != Trouble::Never && o.trouble != Trouble::Corrupt && !LeftUnread(o.trouble)) {
    // Write-protected, busy, or on a failing disk: read what is there, write nothing now.
    Opened r = OpenReadOnly(path, log);
    o.values = std::move(r.values);
    o.unreadable = std::move(r.unreadable);
    o.read = r.read;
  }
  // A disk that is full or failing may heal during the run, so each save tries it again; a read-only or
  // busy save, and one that could not be read, are left alone for the whole run.
  bool retry = (o.trouble == Trouble::Full || o.trouble == Trouble::Other) && (o.read || !exists);
  std::string reason = ReasonText(o.trouble == Trouble::Never ? Trouble::Corrupt : o.trouble);
  if (LeftUnread(o.trouble))
    log.Error("Settings store \"" + path + "\" is left untouched: " + reason + " (" + o.detail +
              "); this run starts from a new profile kept in memory");
  else if (o.read)
    log.Error("Settings store \"" + path + "\": " + reason + " (" + o.detail +
              "); read it as it is, and this run's progress is kept in memory");
  else if (!exists && retry)
    log.Error("Settings store \"" + path + "\" cannot be created: " + reason + " (" + o.detail +
              "); this run's progress is kept in memory");
  else
    log.Error("Settings store \"" + path + "\" cannot be read: " + reason + " (" + o.detail +
              "); the file is left untouched and this run starts from a new profile kept in memory");
  return std::make_unique<SqliteSettingsStore>(nullptr, log, path, std::move(options),
                                               retry ? Disk::Failing : Disk::Never, reason, o);
}

}  // namespace engine
