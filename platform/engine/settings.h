// Persistent key-value store of integers and texts, the game's only memory between runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

class Log;
class SettingsBatch;

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  /// The stored integer, or def when the key is absent. A key holding a text reads as def, with one error line.
  virtual int32_t GetInt(std::string_view key, int32_t def = 0) = 0;
  /// The stored text, or def when the key is absent. A key holding an integer reads as def, with one error line.
  virtual std::string GetString(std::string_view key, std::string_view def = "") = 0;
  virtual bool HasKey(std::string_view key) = 0;
  /// Outside a batch each write is its own transaction, durable once it returns true; false means it is kept
  /// for this run only (the store says why in notSavingReason). Inside a batch a write only joins the batch.
  virtual bool SetInt(std::string_view key, int32_t value) = 0;
  virtual bool SetString(std::string_view key, std::string_view value) = 0;
  virtual bool DeleteKey(std::string_view key) = 0;
  virtual bool DeleteAll() = 0;

  using Value = std::variant<int32_t, std::string>;
  using Values = std::map<std::string, Value, std::less<>>;
  /// Everything stored, by key (for tests and tools).
  virtual Values Snapshot() = 0;

  /// Empty while every write reaches the disk; otherwise why this run's progress lives in memory only
  /// ("the disk is full"). Reads and writes go on working either way.
  virtual std::string notSavingReason() const = 0;
  bool saving() const { return notSavingReason().empty(); }
  /// What the player should hear about the save even while it works: that a damaged save was moved aside,
  /// a copy kept, or the data folder made again ("the save was damaged: it is kept as ..."). Empty when
  /// there is nothing to tell.
  virtual std::string saveNotice() const { return {}; }
  /// The game could not use a stored value whole (an odd row): a store on disk keeps a copy of the whole
  /// save beside it before the first write that replaces that value.
  virtual void KeepBeforeReplacing(std::string_view key) { (void)key; }

 protected:
  friend class SettingsBatch;
  /// Batches nest: only the outermost one's commit reaches the disk.
  virtual void BeginBatch() = 0;
  /// True when the batch is durable (a nested batch: when it joined the enclosing one).
  virtual bool CommitBatch() = 0;
  /// Undoes every write since the matching BeginBatch.
  virtual void RollbackBatch() = 0;
};

/// One player action's writes, stored together or not at all. Reads inside the batch see its writes; a batch
/// that goes out of scope without Commit leaves the store as it was before the batch.
///   SettingsBatch batch(store); store.SetInt(...); store.SetString(...); batch.Commit();
class SettingsBatch {
 public:
  explicit SettingsBatch(SettingsStore& store) : store_(store) { store_.BeginBatch(); }
  ~SettingsBatch() {
    if (open_) store_.RollbackBatch();
  }
  SettingsBatch(const SettingsBatch&) = delete;
  SettingsBatch& operator=(const SettingsBatch&) = delete;
  /// True when the writes are durable (nested: taken into the enclosing batch). Once only.
  bool Commit() {
    if (!open_) return false;
    open_ = false;
    return store_.CommitBatch();
  }

 private:
  SettingsStore& store_;
  bool open_ = true;
};

/// Store that lives in memory only: tests, and the fallback when the data folder cannot be written. It is
/// also the cache in front of the SQLite store, which reads nothing from the disk after opening.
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
  Values Snapshot() override { return values_; }
  std::string notSavingReason() const override { return notSaving_; }
  void SetLog(Log* log) { log_ = log; }
  /// Marks the store as keeping nothing beyond this run (a memory store standing in for a save).
  void SetNotSaving(std::string reason) { notSaving_ = std::move(reason); }

 protected:
  void BeginBatch() override;
  bool CommitBatch() override;
  void RollbackBatch() override;
  /// Makes the change from `before` to `after` durable; true when it is. A plain memory store keeps
  /// nothing, so it answers whether it stands in for a save that works.
  virtual bool Persist(const Values& before, const Values& after);
  Log* log() const { return log_; }
  Values values_;
  std::string notSaving_;

 private:
  bool Write(std::string_view key, std::optional<Value> value);
  Log* log_;
  /// The values as they were when each open batch began, outermost first.
  std::vector<Values> batches_;
};

/// SQLite's journal: WAL is the fastest durable one; DELETE or TRUNCATE where the file system offers no
/// shared memory (a browser's file system).
enum class SqliteJournal { Wal, Delete, Truncate, Persist };

struct SqliteSettingsOptions {
  SqliteJournal journal = SqliteJournal::Wal;
  /// milliseconds to wait for a save that another program holds locked while opening it
  int openBusyTimeoutMs = 2000;
  /// milliseconds a write during play waits for such a lock before the run goes on in memory
  int writeBusyTimeoutMs = 200;
  /// Called after every write or batch that has become durable (a browser copies its files to lasting
  /// storage here).
  std::function<void()> afterDurableWrite;
  /// Caps the database's size in pages (0: no cap); lets tests run out of room as a full disk would.
  int64_t maxPageCount = 0;
  /// Called when the save's folder was deleted or replaced while the game ran, once the store has made it
  /// again and before it writes the whole run there: takes the folder back (its lock, the log file). False,
  /// with `why`, when the folder now belongs to someone else (another copy of the game): the store then
  /// writes nothing more in this run.
  std::function<bool(std::string& why)> reclaimFolder;
};

/// Opens (or creates) the SQLite store at path, reads it whole, and from then on writes every change through
/// to the file. Only a file that SQLite finds corrupt or not a database is renamed aside, to
/// "<path>.corrupt-<UTC time>", before a fresh one starts (saveNotice says where it went). A save that is
/// busy, read-only, or on a full disk is read as it is and left untouched: the run goes on in memory, the
/// store says so once in the log and in notSavingReason, and each later write tries the disk again. A save
/// or side file that is a link, a directory or another program's database is neither followed nor read nor
/// changed. A row whose type tag does not fit its value is read by its value when that is clean; a row that
/// cannot be read is kept, and the whole save copied to "<path>.backup-<UTC time>" before a write replaces
/// it. A folder deleted or replaced under a running game is made again and the whole run written there.
/// Never null.
std::unique_ptr<SettingsStore> OpenSqliteSettings(const std::string& path, Log& log,
                                                  SqliteSettingsOptions options = {});

/// The wrong-type error line both stores write.
std::string WrongTypeMessage(std::string_view key, std::string_view wanted);

}  // namespace engine
