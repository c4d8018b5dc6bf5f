// The settings store on SQLite: one table, WAL journal, every write its own durable transaction.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/engine/log.h"
#include "platform/engine/settings.h"

namespace engine {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings("
    "key TEXT PRIMARY KEY NOT NULL, "
    "type TEXT NOT NULL CHECK(type IN ('int','text')), "
    "value NOT NULL)";

class SqliteSettingsStore : public SettingsStore {
 public:
  SqliteSettingsStore(sqlite3* db, Log& log) : db_(db), log_(log) {
    Prepare(get_, "SELECT type, value FROM settings WHERE key = ?1");
    Prepare(put_, "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) "
                  "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    Prepare(del_, "DELETE FROM settings WHERE key = ?1");
    Prepare(delAll_, "DELETE FROM settings");
    Prepare(all_, "SELECT key, type, value FROM settings ORDER BY key");
  }
  ~SqliteSettingsStore() override {
    for (sqlite3_stmt* s : {get_, put_, del_, delAll_, all_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  int32_t GetInt(std::string_view key, int32_t def) override {
    Row row;
    if (!Read(key, row)) return def;
    if (row.type == "int" && row.isInteger) return row.intValue;
    log_.Error(WrongTypeMessage(key, "an integer"));
    return def;
  }

  std::string GetString(std::string_view key, std::string_view def) override {
    Row row;
    if (!Read(key, row)) return std::string(def);
    if (row.type == "text" && !row.isInteger) return row.text;
    log_.Error(WrongTypeMessage(key, "a text"));
    return std::string(def);
  }

  bool HasKey(std::string_view key) override {
    Row row;
    return Read(key, row);
  }

  bool SetInt(std::string_view key, int32_t value) override {
    sqlite3_bind_text(put_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(put_, 2, "int", 3, SQLITE_STATIC);
    sqlite3_bind_int(put_, 3, value);
    return Run(put_, key);
  }

  bool SetString(std::string_view key, std::string_view value) override {
    sqlite3_bind_text(put_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(put_, 2, "text", 4, SQLITE_STATIC);
    sqlite3_bind_text(put_, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return Run(put_, key);
  }

  bool DeleteKey(std::string_view key) override {
    sqlite3_bind_text(del_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    return Run(del_, key);
  }

  bool DeleteAll() override { return Run(delAll_, "*"); }

  std::map<std::string, Value, std::less<>> Snapshot() override {
    std::map<std::string, Value, std::less<>> out;
    while (sqlite3_step(all_) == SQLITE_ROW) {
      std::string key = Text(all_, 0);
      std::string type = Text(all_, 1);
      if (type == "int" && sqlite3_column_type(all_, 2) == SQLITE_INTEGER)
        out[key] = static_cast<int32_t>(sqlite3_column_int64(all_, 2));
      else
        out[key] = Text(all_, 2);
    }
    sqlite3_reset(all_);
    return out;
  }

 private:
  struct Row {
    std::string type;
    bool isInteger = false;
    int32_t intValue = 0;
    std::string text;
  };

  static std::string Text(sqlite3_stmt* s, int col) {
    const unsigned char* t = sqlite3_column_text(s, col);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s, col))) : "";
  }

  void Prepare(sqlite3_stmt*& s, const char* sql) {
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
      log_.Error(std::string("Settings store: cannot prepare a statement: ") + sqlite3_errmsg(db_));
      s = nullptr;
    }
  }

  bool Read(std::string_view key, Row& row) {
    if (!get_) return false;
    sqlite3_bind_text(get_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(get_);
    bool found = rc == SQLITE_ROW;
    if (found) {
      row.type = Text(get_, 0);
      sqlite3_int64 v = sqlite3_column_int64(get_, 1);
      row.isInteger = sqlite3_column_type(get_, 1) == SQLITE_INTEGER && v >= INT32_MIN && v <= INT32_MAX;
      row.intValue = static_cast<int32_t>(v);
      row.text = Text(get_, 1);
    } else if (rc != SQLITE_DONE) {
      ReportFailure("read", key);
    }
    // Resetting at once ends the read transaction, so checkpoints are never held up.
    sqlite3_reset(get_);
    sqlite3_clear_bindings(get_);
    return found;
  }

  bool Run(sqlite3_stmt* s, std::string_view key) {
    if (!s) return false;
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc == SQLITE_DONE) {
      failing_ = false;
      return true;
    }
    ReportFailure("write", key);
    return false;
  }

  // A store that cannot write says so once until a write succeeds again; the last good state stays on disk.
  void ReportFailure(const char* what, std::string_view key) {
    if (failing_) return;
    failing_ = true;
    log_.Error("Settings store: cannot " + std::string(what) + " \"" + std::string(key) + "\": " + sqlite3_errmsg(db_) +
               "; earlier settings are kept");
  }

  sqlite3* db_;
  Log& log_;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
  sqlite3_stmt* del_ = nullptr;
  sqlite3_stmt* delAll_ = nullptr;
  sqlite3_stmt* all_ = nullptr;
  bool failing_ = false;
};

/// Opens the database and checks that it is ours and readable; null with a reason otherwise.
sqlite3* OpenChecked(const std::string& path, const SqliteSettingsOptions& options, std::string& reason) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    reason = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 2000);
  char* err = nullptr;
  auto exec = [&](const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
    reason = err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    err = nullptr;
    return false;
  };
  // journal_mode answers with a row; a file that is not a database fails here or at the check below.
  bool ok = exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=FULL") && exec(kSchema);
  if (ok) {
    sqlite3_stmt* s = nullptr;
    ok = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
         std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) == "ok";
    if (!ok) reason = "integrity check failed";
    sqlite3_finalize(s);
  }
  if (ok) {
    // The table must have our shape, or reads would misbehave.
    sqlite3_stmt* s = nullptr;
    ok = sqlite3_prepare_v2(db, "SELECT key, type, value FROM settings LIMIT 0", -1, &s, nullptr) == SQLITE_OK;
    if (!ok) reason = sqlite3_errmsg(db);
    sqlite3_finalize(s);
  }
  if (ok && options.maxPageCount > 0)
    ok = exec(("PRAGMA max_page_count=" + std::to_string(options.maxPageCount)).c_str());
  if (!ok) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

std::string UtcStamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

}  // namespace

std::unique_ptr<SettingsStore> OpenSqliteSettings(const std::string& path, Log& log, SqliteSettingsOptions options) {
  namespace fs = std::filesystem;
  std::string reason;
  if (sqlite3* db = OpenChecked(path, options, reason)) return std::make_unique<SqliteSettingsStore>(db, log);

  std::error_code ec;
  if (!fs::exists(path, ec) || fs::is_directory(path, ec)) {
    log.Error("Settings store \"" + path + "\" cannot be opened: " + reason);
    return nullptr;
  }
  // Not a readable database: keep it aside (nothing is ever deleted) and start afresh.
  std::string aside = path + ".corrupt-" + UtcStamp();
  for (int n = 1; fs::exists(aside, ec); ++n) aside = path + ".corrupt-" + UtcStamp() + "-" + std::to_string(n);
  fs::rename(path, aside, ec);
  if (ec) {
    log.Error("Settings store \"" + path + "\" is unreadable (" + reason + ") and cannot be moved aside: " + ec.message());
    return nullptr;
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    std::string side = path + suffix;
    if (fs::exists(side, ec)) fs::rename(side, aside + suffix, ec);
  }
  log.Error("Settings store \"" + path + "\" was unreadable (" + reason + "); moved it to \"" + aside +
            "\" and started a fresh one");
  if (sqlite3* db = OpenChecked(path, options, reason)) return std::make_unique<SqliteSettingsStore>(db, log);
  log.Error("Settings store \"" + path + "\" cannot be created: " + reason);
  return nullptr;
}

}  // namespace engine
