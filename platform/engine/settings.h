// Persistent key-value store of integers and texts, the game's only memory between runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class Log;

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  /// The stored integer, or def when the key is absent. A key holding a text reads as def, with one error line.
  virtual int32_t GetInt(std::string_view key, int32_t def = 0) = 0;
  /// The stored text, or def when the key is absent. A key holding an integer reads as def, with one error line.
  virtual std::string GetString(std::string_view key, std::string_view def = "") = 0;
  virtual bool HasKey(std::string_view key) = 0;
  /// Each write is durable once it returns true; false means it was not stored (logged once by the store).
  virtual bool SetInt(std::string_view key, int32_t value) = 0;
  virtual bool SetString(std::string_view key, std::string_view value) = 0;
  virtual bool DeleteKey(std::string_view key) = 0;
  virtual bool DeleteAll() = 0;

  using Value = std::variant<int32_t, std::string>;
  /// Everything stored, by key (for tests and tools).
  virtual std::map<std::string, Value, std::less<>> Snapshot() = 0;
};

/// Store that lives in memory only: tests, and the fallback when the data folder cannot be written.
class MemorySettingsStore : public SettingsStore {
 public:
  explicit MemorySettingsStore(Log* log = nullptr) : log_(log) {}
  int32_t GetInt(std::string_view key, int32_t def = 0) override;
  std::string GetString(std::string_view key, std::string_view def = "") override;
  bool HasKey(std::string_view key) override;
  bool SetInt(std::string_view key, int32_t value) override;
  bool SetString(std::string_view key, std::string_view value) override;
  bool DeleteKey(std::string_view key) override;
  bool DeleteAll() override;
  std::map<std::string, Value, std::less<>> Snapshot() override { return values_; }
  void SetLog(Log* log) { log_ = log; }

 private:
  Log* log_;
  std::map<std::string, Value, std::less<>> values_;
};

/// Opens (or creates) the SQLite store at path. When the file is not a readable database it is renamed aside
/// to "<path>.corrupt-<UTC time>" and a fresh one is started; returns null only when no database can be
/// opened at that path at all (for example a folder that cannot be written). Every outcome is logged.
struct SqliteSettingsOptions {
  /// Caps the database's size in pages (0: no cap); lets tests run out of room as a full disk would.
  int64_t maxPageCount = 0;
};
std::unique_ptr<SettingsStore> OpenSqliteSettings(const std::string& path, Log& log, SqliteSettingsOptions options = {});

/// The wrong-type error line both stores write.
std::string WrongTypeMessage(std::string_view key, std::string_view wanted);

}  // namespace engine
