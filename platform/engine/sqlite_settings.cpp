// The settings store on SQLite: one table read whole at opening, every change written through in its own
// durable transaction, and a save that cannot be written left exactly as it was.
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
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

/// What a failed SQLite call means for the save.
/// Never: a damaged save that could not be moved aside.
enum class Trouble { None, Corrupt, Busy, Full, ReadOnly, Other, Never };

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
  bool read = false;  ///< values hold the whole save
  Trouble trouble = Trouble::None;
  std::string detail;  ///< SQLite's words for the trouble
};

void Note(Opened& o, int rc, sqlite3* db) {
  o.trouble = Classify(rc, db ? sqlite3_system_errno(db) : 0);
  o.detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

/// Reads every row; false with the trouble noted when the file cannot be read.
bool ReadAll(Opened& o, Log& log) {
  std::string check;
  int rc = QueryText(o.db, "PRAGMA quick_check", check);
  if (rc != SQLITE_OK) return Note(o, rc, o.db), false;
  if (check != "ok") {
    o.trouble = Trouble::Corrupt;
    o.detail = "integrity check: " + check;
    return false;
  }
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
    o.trouble = Trouble::Other;
    o.detail = "the settings table has another layout (" + why + ")";
    return false;
  }
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    std::string key = ColumnText(s, 0);
    std::string type = ColumnText(s, 1);
    int kind = sqlite3_column_type(s, 2);
    sqlite3_int64 v = sqlite3_column_int64(s, 2);
    if (type == "int" && kind == SQLITE_INTEGER && v >= INT32_MIN && v <= INT32_MAX)
      o.values[key] = static_cast<int32_t>(v);
    else if (type == "text" && kind == SQLITE_TEXT)
      o.values[key] = ColumnText(s, 2);
    else
      log.Error("Setting \"" + key + "\" holds an unreadable value; ignoring it");
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return Note(o, rc, o.db), false;
  o.read = true;
  return true;
}

/// Opens the save for reading and writing; SQLITE_OK with `db` set, or the failure with `db` null.
int OpenRw(const std::string& path, int busyMs, sqlite3*& db, std::string& detail, int& sysErrno) {
  db = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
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
    int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | (immutable ? SQLITE_OPEN_URI : 0);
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

class SqliteSettingsStore : public MemorySettingsStore {
 public:
  enum class Disk {
    Saving,   ///< the file holds what the cache holds
    Failing,  ///< a write failed: the file holds an earlier state the player saw; each save tries again
    Never,    ///< read-only, busy or unreadable: the file is never written in this run
  };

  SqliteSettingsStore(sqlite3* db, Log& log, std::string path, SqliteSettingsOptions options, Disk disk,
                      std::string reason, Values values)
      : MemorySettingsStore(&log), path_(std::move(path)), options_(std::move(options)), disk_(disk) {
    notSaving_ = std::move(reason);
    values_ = std::move(values);
    if (db) Attach(db);
  }
  ~SqliteSettingsStore() override { Detach(); }

 protected:
  bool Persist(const Values& before, const Values& after) override {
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
    for (auto& kv : after) {
      auto it = before.find(kv.first);
      if (it == before.end() || it->second != kv.second) puts.push_back(&kv);
    }
    for (auto& kv : before)
      if (after.find(kv.first) == after.end()) deletes.push_back(&kv.first);
    // Nothing changed: the file already holds it.
    if (puts.empty() && deletes.empty()) return true;
    int rc = Transaction([&] {
      int r = SQLITE_OK;
      for (auto* kv : puts)
        if ((r = Put(kv->first, kv->second)) != SQLITE_OK) return r;
      for (auto* key : deletes)
        if ((r = Delete(*key)) != SQLITE_OK) return r;
      return r;
    });
    if (rc == SQLITE_OK) return Durable();
    StartFailing(rc);
    return false;
  }

  bool RewriteAll(const Values& after) {
    // Tried on every save while failing, so it never waits for a lock.
    if (!db_) {
      sqlite3* db = nullptr;
      std::string detail;
      int sysErrno = 0;
      if (OpenRw(path_, 0, db, detail, sysErrno) != SQLITE_OK) return false;
      if (Configure(db, options_, 0, *log(), detail, sysErrno) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
      }
      Attach(db);
    }
    sqlite3_busy_timeout(db_, 0);
    int rc = Transaction([&] {
      int r = Exec(db_, "DELETE FROM settings");
      for (auto& [key, value] : after)
        if (r == SQLITE_OK) r = Put(key, value);
      return r;
    });
    sqlite3_busy_timeout(db_, options_.writeBusyTimeoutMs);
    if (rc != SQLITE_OK) return false;
    disk_ = Disk::Saving;
    notSaving_.clear();
    log()->Info("Settings store: saving again; \"" + path_ + "\" holds this run's progress");
    return Durable();
  }

  bool Durable() {
    if (options_.afterDurableWrite) options_.afterDurableWrite();
    return true;
  }

  // A save that cannot be written says so once; the file keeps the last state that was written whole.
  void StartFailing(int rc) {
    Trouble t = Classify(rc, sqlite3_system_errno(db_));
    disk_ = t == Trouble::ReadOnly ? Disk::Never : Disk::Failing;
    notSaving_ = ReasonText(t);
    log()->Error("Settings store: cannot save to \"" + path_ + "\": " + notSaving_ + " (" + sqlite3_errmsg(db_) +
                 "); the game goes on and keeps this run's progress in memory");
  }

  std::string path_;
  SqliteSettingsOptions options_;
  Disk disk_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
  sqlite3_stmt* del_ = nullptr;
};

/// Moves a damaged save and its side files aside (nothing is ever deleted); false when it cannot.
bool MoveAside(const std::string& path, Log& log, const std::string& why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string aside = path + ".corrupt-" + UtcStamp();
  for (int n = 1; fs::exists(aside, ec); ++n) aside = path + ".corrupt-" + UtcStamp() + "-" + std::to_string(n);
  fs::rename(path, aside, ec);
  if (ec) {
    log.Error("Settings store \"" + path + "\" is damaged (" + why + ") and cannot be moved aside: " + ec.message());
    return false;
  }
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::string side = path + suffix;
    if (fs::exists(side, ec)) fs::rename(side, aside + suffix, ec);
  }
  log.Error("Settings store \"" + path + "\" was damaged (" + why + "); moved it to \"" + aside +
            "\" and started a fresh one");
  return true;
}

/// Opens the save, reads it whole, then sets it up for writing; a damaged save is moved aside and a fresh one
/// started. Reading comes first, so that a save this game cannot use is not changed at all.
Opened OpenForWriting(const std::string& path, const SqliteSettingsOptions& options, Log& log) {
  for (int attempt = 0;; ++attempt) {
    Opened o;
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
    if (!MoveAside(path, log, o.detail)) {
      o.trouble = Trouble::Never;
      return o;
    }
  }
}

}  // namespace

std::unique_ptr<SettingsStore> OpenSqliteSettings(const std::string& path, Log& log, SqliteSettingsOptions options) {
  namespace fs = std::filesystem;
  using Disk = SqliteSettingsStore::Disk;
  std::error_code ec;
  Opened o = OpenForWriting(path, options, log);
  if (o.read && o.db)
    return std::make_unique<SqliteSettingsStore>(o.db, log, path, std::move(options), Disk::Saving, "",
                                                 std::move(o.values));

  bool exists = fs::is_regular_file(path, ec);
  if (!o.read && exists && o.trouble != Trouble::Never && o.trouble != Trouble::Corrupt) {
    // Write-protected, busy, or on a failing disk: read what is there, write nothing now.
    Opened r = OpenReadOnly(path, log);
    o.values = std::move(r.values);
    o.read = r.read;
  }
  // A disk that is full or failing may heal during the run, so each save tries it again; a read-only or
  // busy save, and one that could not be read, are left alone for the whole run.
  bool retry = (o.trouble == Trouble::Full || o.trouble == Trouble::Other) && (o.read || !exists);
  std::string reason = ReasonText(o.trouble == Trouble::Never ? Trouble::Corrupt : o.trouble);
  if (o.read)
    log.Error("Settings store \"" + path + "\": " + reason + " (" + o.detail +
              "); read it as it is, and this run's progress is kept in memory");
  else if (!exists && retry)
    log.Error("Settings store \"" + path + "\" cannot be created: " + reason + " (" + o.detail +
              "); this run's progress is kept in memory");
  else
    log.Error("Settings store \"" + path + "\" cannot be read: " + reason + " (" + o.detail +
              "); the file is left untouched and this run starts from a new profile kept in memory");
  return std::make_unique<SqliteSettingsStore>(nullptr, log, path, std::move(options),
                                               retry ? Disk::Failing : Disk::Never, reason, std::move(o.values));
}

}  // namespace engine
