/*
 * Takes the settings stores through normal use and through the trouble a save can meet: a kill
 * inside a batch, damage, another program's lock, read-only and full disks, a file swapped at run
 * time. The usual path is to open a store in a temporary folder, write, drop the store, then open
 * the file again to see what lasted. A store that cannot save still answers from memory, so a
 * write's return value and the value read back are checked separately. A LogCapture counts only
 * what is logged after it is made, so where it stands in a test matters.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include "tests/testing/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/engine/log.h"
#include "platform/engine/settings.h"
#include "platform/engine/settings_trace.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Binary mode and stream-buffer iterators keep every byte, whitespace included, so two reads of a
// file can be compared exactly.
std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives a test its own folder, a log and ways to look at the save from outside the store. The
// folder is declared before the path taken from it, because members are initialised in that order.
struct SqliteStoreTest : ::testing::Test {
  // A parameterised test's name holds a "/", which once made a folder per name that was never removed.
  kalo::testing::TempFolder temp{"store"};
  fs::path dir = temp.path();
  Log log;
  void TearDown() override {
    // Some tests take away write permission on the folder; without giving it back, its entries
    // could not be removed. The overloads with an error code do not throw when there is nothing to
    // do.
    fs::permissions(dir, fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
  }
  std::string db() const { return (dir / "settings.db").string(); }
  /// Runs SQL on the file from a second connection, as another program would.
  void Sql(const std::string& sql) {
    sqlite3* raw = nullptr;
    // An ASSERT leaves only this helper, not the test that called it; the test goes on with the
    // failure recorded.
    ASSERT_EQ(sqlite3_open(db().c_str(), &raw), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    // SQLite allocates the message, so SQLite must free it; freeing null when there was no error
    // does nothing.
    sqlite3_free(err);
    sqlite3_close(raw);
  }
  // Searching with rfind at position 0 can match only at the start of a name, so this counts the
  // names with that prefix, adding 1 or 0 for each entry.
  int CorruptCopies() const {
    int n = 0;
    for (auto& entry : fs::directory_iterator(dir))
      n += entry.path().filename().string().rfind("settings.db.corrupt-", 0) == 0;
    return n;
  }
  std::error_code ec;
};

/// A tmpfs of a few pages mounted over a folder, when this process may mount one (root).
struct SmallDisk {
  fs::path at;
  bool mounted = false;
  explicit SmallDisk(fs::path where, const char* size = "256k") : at(std::move(where)) {
    fs::create_directories(at);
    // For a process that is not root the mount is not even tried. When mounted stays false the
    // folder still exists as a plain one, and the caller must decide whether that is enough for
    // its test.
    mounted = ::geteuid() == 0 && ::mount("tmpfs", at.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  // A remount changes the flags of the mounted disk and keeps its files, so a save written earlier
  // can still be read.
  bool ReadOnly() { return ::mount("tmpfs", at.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0; }
  ~SmallDisk() {
    // A detaching unmount works even while a file on the disk is still open. It must happen before
    // TearDown removes the folder, which holds because a SmallDisk is local to the test body.
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
  }
};

}  // namespace

// ---- both stores: batches ----

struct StoreKind {
  const char* name;
  bool sqlite;
};

// Runs the same batch tests on the memory store and the SQLite store, so that both keep the same
// rules.
class EveryStore : public SqliteStoreTest, public ::testing::WithParamInterface<StoreKind> {
 protected:
  // Only the SQLite store reports here; with the memory store it stays 0, so exact counts are
  // checked for SQLite alone. It keeps counting across a reopen within one test.
  int durable = 0;
  std::unique_ptr<SettingsStore> Open() {
    if (!GetParam().sqlite) return std::make_unique<MemorySettingsStore>(&log);
    SqliteSettingsOptions o;
    o.afterDurableWrite = [this] { ++durable; };
    return OpenSqliteSettings(db(), log, o);
  }
};

TEST_P(EveryStore, ABatchLandsWholeOrNotAtAll) {
  auto s = Open();
  ASSERT_TRUE(s->SetInt("Kalo_Coins", 5000));
  ASSERT_TRUE(s->SetString("Kalo_CarsOwned", "0,"));
  {
    // The destructor of an uncommitted batch takes its writes back, so the scope's end is the
    // rollback being tested.
    SettingsBatch buy(*s);
    s->SetInt("Kalo_Coins", 0);
    s->SetString("Kalo_CarsOwned", "0,1,");
    EXPECT_EQ(s->GetInt("Kalo_Coins"), 0) << "reads inside a batch see its writes";
    // Left without a commit: the purchase never happened.
  }
  EXPECT_EQ(s->GetInt("Kalo_Coins"), 5000);
  EXPECT_EQ(s->GetString("Kalo_CarsOwned"), "0,");
  {
    SettingsBatch buy(*s);
    s->SetInt("Kalo_Coins", 0);
    {
      SettingsBatch inner(*s);  // a save nested in the purchase joins it
      s->SetString("Kalo_CarsOwned", "0,1,");
      s->SetInt("Kalo_Car", 1);
      EXPECT_TRUE(inner.Commit());
    }
    {
      // Its DeleteAll would also wipe what the outer batch and the joined inner one wrote, so the
      // checks further down show that the undo goes back exactly to this point.
      SettingsBatch abandoned(*s);  // a nested batch left without a commit undoes only its own writes
      s->SetInt("Kalo_Coins", 123);
      s->DeleteAll();
    }
    EXPECT_EQ(s->GetInt("Kalo_Coins"), 0);
    EXPECT_TRUE(buy.Commit());
    EXPECT_FALSE(buy.Commit()) << "a batch commits once";
  }
  if (GetParam().sqlite) {
    // Coins and cars make two; the purchase makes the third, at the outer commit. The inner commit
    // and the abandoned batches add none.
    EXPECT_EQ(durable, 3) << "two single writes, then one for the whole batch";
    // The old connection is closed before the new one opens, so the values below come from the
    // file.
    s.reset();
    s = Open();
  }
  // The default of -1 tells a stored 0 from a missing key.
  EXPECT_EQ(s->GetInt("Kalo_Coins", -1), 0);
  EXPECT_EQ(s->GetString("Kalo_CarsOwned"), "0,1,");
  EXPECT_EQ(s->GetInt("Kalo_Car", -1), 1);
}

TEST_P(EveryStore, WritingWhatIsStoredAlreadyCostsNoDurableWrite) {
  auto s = Open();
  s->SetInt("isLevel0Unlocked", 1);
  s->SetString("Kalo_CarsOwned", "0,");
  // This is 2 for SQLite and 0 for memory, so the comparison below says something only for SQLite.
  int after = durable;
  EXPECT_TRUE(s->SetInt("isLevel0Unlocked", 1));
  {
    SettingsBatch b(*s);
    s->SetString("Kalo_CarsOwned", "0,");
    EXPECT_TRUE(b.Commit());
  }
  EXPECT_EQ(durable, after);
  EXPECT_TRUE(s->SetString("isLevel0Unlocked", "1")) << "another type is a change";
  // The key now holds text that the game wrote, and such text is not read as a number even when it
  // spells one: the default 7 comes back, not 1.
  EXPECT_EQ(s->GetInt("isLevel0Unlocked", 7), 7);
  if (GetParam().sqlite) {
    EXPECT_EQ(durable, after + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, EveryStore, ::testing::Values(StoreKind{"Memory", false}, StoreKind{"Sqlite", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the SQLite store ----

TEST_F(SqliteStoreTest, ValuesSurviveReopeningAndKeepTheirTypes) {
  {
    auto s = OpenSqliteSettings(db(), log);
    EXPECT_TRUE(s->saving());
    EXPECT_TRUE(s->SetInt("Kalo_Coins", 2500));
    EXPECT_TRUE(s->SetString("Kalo_CarsOwned", "0,3,"));
    EXPECT_TRUE(s->SetInt("Kalo_Coins", -7));
    EXPECT_TRUE(s->SetString("name", "Çağrı ş"));
    EXPECT_TRUE(s->SetString("quote", "it's \"odd\"; DROP TABLE settings;--"));
  }
  auto s = OpenSqliteSettings(db(), log);
  EXPECT_EQ(s->GetInt("Kalo_Coins", 0), -7);
  EXPECT_EQ(s->GetString("Kalo_CarsOwned"), "0,3,");
  EXPECT_EQ(s->GetString("name"), "Çağrı ş");
  EXPECT_EQ(s->GetString("quote"), "it's \"odd\"; DROP TABLE settings;--");
  EXPECT_EQ(s->GetInt("absent", 42), 42);
  EXPECT_FALSE(s->HasKey("absent"));
  // Five writes but four keys, as Kalo_Coins was written twice.
  EXPECT_EQ(s->Snapshot().size(), 4u);
  EXPECT_TRUE(s->DeleteKey("name"));
  EXPECT_FALSE(s->HasKey("name"));
  EXPECT_TRUE(s->DeleteAll());
  EXPECT_TRUE(s->Snapshot().empty());
  s.reset();
  EXPECT_TRUE(OpenSqliteSettings(db(), log)->Snapshot().empty());
}

TEST_F(SqliteStoreTest, TheFileHasTheDocumentedTableInTheChosenJournalMode) {
  // Only WAL is a lasting property of the file; the others are the connection's own.
  for (auto [journal, name] : {std::pair{SqliteJournal::Truncate, "delete"}, std::pair{SqliteJournal::Wal, "wal"}}) {
    // WAL mode stays in the file, so each round needs a new one. The file of the last round,
    // holding k = 1, is the one the hand-written rows go into below.
    fs::remove_all(dir);
    fs::create_directories(dir);
    { OpenSqliteSettings(db(), log, {.journal = journal})->SetInt("k", 1); }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db().c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, "SELECT sql FROM sqlite_master WHERE name='settings'", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // The text belongs to the statement and is gone once that is finalized, so it is copied first.
    std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    // SQLite keeps the text of the CREATE statement as it was written, so this search depends on
    // its exact spacing too.
    EXPECT_NE(sql.find("key TEXT PRIMARY KEY NOT NULL"), std::string::npos);
    EXPECT_NE(sql.find("CHECK(type IN ('int','text'))"), std::string::npos);
    sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), name);
    sqlite3_finalize(st);
    // The file says it is the game's save.
    sqlite3_prepare_v2(raw, "PRAGMA application_id", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 0x4B414C4F);
    sqlite3_finalize(st);
    sqlite3_close(raw);
  }
  // A value written by hand is read by what it holds whatever its tag; a text that spells no number reads
  // as the default of an integer, with one error line; a value that is neither is left out with one line at
  // opening.
  Sql("INSERT INTO settings VALUES('coins','text','many'); INSERT INTO settings VALUES('odd','int',2.5);"
      "INSERT INTO settings VALUES('n','text','-17'); INSERT INTO settings VALUES('list','int','0,3,')");
  LogCapture cap(log);
  auto s = OpenSqliteSettings(db(), log);
  // The one line is for odd: 2.5 is neither an integer nor a text. The text in coins costs nothing
  // until it is asked for as an integer, which brings the count to 2.
  EXPECT_EQ(cap.Count(LogLevel::Error), 1);
  EXPECT_FALSE(s->HasKey("odd"));
  EXPECT_EQ(s->GetInt("coins", 2500), 2500);
  EXPECT_EQ(cap.Count(LogLevel::Error), 2);
  EXPECT_EQ(s->GetString("k", "d"), "1");
  EXPECT_EQ(s->GetInt("n"), -17);
  EXPECT_EQ(s->GetString("list"), "0,3,");
  // Reading the integer k as "1", the text "-17" as a number and the text tagged int as a text
  // adds no error line.
  EXPECT_EQ(cap.Count(LogLevel::Error), 2);
  // Once the game writes a key, it holds what was written, with its own type.
  s->SetString("n", "x");
  EXPECT_EQ(s->GetInt("n", 5), 5);
}

TEST_F(SqliteStoreTest, ASaveFromBeforeTheApplicationIdIsAdoptedAndKeepsItsValues) {
  // Made with plain SQL that sets no application id, so the store has to know the save by its
  // table alone.
  Sql("CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL CHECK(type IN ('int','text')), "
      "value NOT NULL); INSERT INTO settings VALUES('Kalo_Coins','int',37500)");
  auto s = OpenSqliteSettings(db(), log);
  EXPECT_TRUE(s->saving());
  EXPECT_EQ(s->GetInt("Kalo_Coins"), 37500);
  EXPECT_TRUE(s->saveNotice().empty());
}

TEST_F(SqliteStoreTest, AProcessKilledInsideABatchLeavesNoneOfIt) {
  { OpenSqliteSettings(db(), log)->SetInt("Kalo_Coins", 5000); }
  // The store above is already closed here; an open SQLite connection must not be carried over a
  // fork. The child opens its own, with its own log.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Log quiet;
    auto s = OpenSqliteSettings(db(), quiet);
    SettingsBatch buy(*s);
    s->SetInt("Kalo_Coins", 0);
    s->SetString("Kalo_CarsOwned", "0,1,");
    ::_exit(0);  // dies before the commit, as a killed game would
  }
  // The parent waits for the child to end before it opens the file, so the child's locks are gone
  // and its batch can no longer change anything.
  int status = 0;
  ::waitpid(child, &status, 0);
  auto s = OpenSqliteSettings(db(), log);
  EXPECT_EQ(s->GetInt("Kalo_Coins"), 5000);
  EXPECT_FALSE(s->HasKey("Kalo_CarsOwned"));
}

TEST_F(SqliteStoreTest, OnlyAFileThatIsNotADatabaseIsMovedAside) {
  {
    std::ofstream f(db(), std::ios::binary);
    f << "this is not a database, just some bytes that a crash might leave behind...";
  }
  LogCapture cap(log);
  auto s = OpenSqliteSettings(db(), log);
  EXPECT_TRUE(s->SetInt("k", 1));
  EXPECT_TRUE(s->saving());
  EXPECT_EQ(cap.Count(LogLevel::Error), 1);
  EXPECT_EQ(CorruptCopies(), 1);
  for (auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind("settings.db.corrupt-", 0) == 0) {
      // Moved aside means renamed with its content, not replaced by an empty file.
      EXPECT_GT(fs::file_size(entry.path()), 10u) << "the old file is kept whole";
    }
}

TEST_F(SqliteStoreTest, ADamagedPageFailsTheCheckAndIsMovedAside) {
  {
    // With the Delete journal the pages are written to the main file itself, so the bytes spoiled
    // below are part of the stored data.
    auto s = OpenSqliteSettings(db(), log, {.journal = SqliteJournal::Delete});
    for (int i = 0; i < 200; ++i) s->SetString("k" + std::to_string(i), std::string(200, 'a' + i % 26));
  }
  std::string bytes = FileBytes(db());
  ASSERT_GT(bytes.size(), 8192u);
  // Spoils bytes 4096 to 5595 and leaves the start of the file as it was. It still has a database
  // header, so looking at the header alone would not find the damage.
  for (size_t i = 4096; i < 4096 + 1500; ++i) bytes[i] = static_cast<char>(0xA5);
  std::ofstream(db(), std::ios::binary | std::ios::trunc) << bytes;
  auto s = OpenSqliteSettings(db(), log);
  EXPECT_EQ(CorruptCopies(), 1);
  EXPECT_TRUE(s->Snapshot().empty());
}

TEST_F(SqliteStoreTest, ASaveLockedByAnotherProgramIsReadAndLeftAlone) {
  {
    auto s = OpenSqliteSettings(db(), log, {.journal = SqliteJournal::Delete});
    s->SetInt("Kalo_Coins", 37500);
  }
  std::string before = FileBytes(db());
  // Another program holds the file's exclusive lock for longer than the game waits.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &other), SQLITE_OK);
  // With a rollback journal an exclusive lock keeps out readers as well as writers, so the store
  // can neither read nor write the file while this lasts.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  LogCapture cap(log);
  {
    auto s = OpenSqliteSettings(db(), log, {.openBusyTimeoutMs = 100});
    EXPECT_FALSE(s->saving());
    EXPECT_NE(s->notSavingReason().find("in use"), std::string::npos) << s->notSavingReason();
    EXPECT_EQ(cap.Count(LogLevel::Error), 1);
    EXPECT_FALSE(s->SetInt("Kalo_Coins", 2500)) << "kept for this run only";
    EXPECT_EQ(s->GetInt("Kalo_Coins"), 2500);
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(CorruptCopies(), 0);
  // Comparing inside EXPECT_TRUE keeps the raw bytes of the file out of a failure message.
  EXPECT_TRUE(FileBytes(db()) == before) << "the file is untouched";
  // The 2500 from the locked run was for that run only and is not brought into the file later.
  EXPECT_EQ(OpenSqliteSettings(db(), log)->GetInt("Kalo_Coins"), 37500);
}

TEST_F(SqliteStoreTest, AWriteThatFindsTheSaveLockedGoesOnInMemoryAndSavesOnceItIsFree) {
  auto s = OpenSqliteSettings(db(), log, {.writeBusyTimeoutMs = 20});
  s->SetInt("Kalo_Coins", 100);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &other), SQLITE_OK);
  // This takes the write lock at once, without writing anything, so the store's next write runs
  // into it after 20 ms.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  LogCapture cap(log);
  {
    SettingsBatch buy(*s);
    s->SetInt("Kalo_Coins", 0);
    s->SetString("Kalo_CarsOwned", "0,1,");
    // A commit that fails to save differs from a batch left without one: its values stay in
    // memory, as the reads below show.
    EXPECT_FALSE(buy.Commit());
  }
  EXPECT_FALSE(s->saving());
  EXPECT_EQ(s->GetString("Kalo_CarsOwned"), "0,1,") << "the run keeps what the player did";
  EXPECT_FALSE(s->SetInt("Kalo_Car", 1));
  EXPECT_EQ(cap.Count(LogLevel::Error), 1) << "said once";
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(s->SetInt("Kalo_Avatar", 2)) << "the next write saves the whole run";
  EXPECT_TRUE(s->saving());
  s.reset();
  auto again = OpenSqliteSettings(db(), log);
  // None of these three keys was written after the lock went away; the write of Kalo_Avatar
  // carried them into the file.
  EXPECT_EQ(again->GetInt("Kalo_Coins", -1), 0);
  EXPECT_EQ(again->GetString("Kalo_CarsOwned"), "0,1,");
  EXPECT_EQ(again->GetInt("Kalo_Car"), 1);
}

TEST_F(SqliteStoreTest, AFolderThatCannotBeWrittenPlaysFromMemory) {
  std::string path = db();
  if (::geteuid() == 0) {
    // Root writes anywhere; a path under a regular file can never be created.
    std::ofstream(dir / "file") << "x";
    path = (dir / "file" / "settings.db").string();
  } else {
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  }
  LogCapture cap(log);
  auto s = OpenSqliteSettings(path, log);
  EXPECT_FALSE(s->saving());
  EXPECT_EQ(cap.Count(LogLevel::Error), 1);
  EXPECT_FALSE(s->SetInt("k", 1));
  EXPECT_EQ(s->GetInt("k"), 1);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(SqliteStoreTest, AReadOnlySaveIsReadAsItIsAndNeverWritten) {
  // Declared before any store on it, so it is destroyed after them and the disk is unmounted once
  // they have closed.
  SmallDisk disk(dir / "ro");
  fs::path path = disk.at / "settings.db";
  { OpenSqliteSettings(path.string(), log)->SetString("Kalo_CarsOwned", "0,4,"); }
  if (disk.mounted) {
    ASSERT_TRUE(disk.ReadOnly());
  } else if (::geteuid() != 0) {
    // Without write permission on the folder, no journal or other side file can be created next to
    // the save either.
    fs::permissions(path, fs::perms::owner_read);
    fs::permissions(disk.at, fs::perms::owner_read | fs::perms::owner_exec);
  } else {
    GTEST_SKIP() << "root without a tmpfs to make read-only";
  }
  std::string before = FileBytes(path);
  LogCapture cap(log);
  {
    auto s = OpenSqliteSettings(path.string(), log);
    EXPECT_EQ(s->GetString("Kalo_CarsOwned"), "0,4,");
    EXPECT_NE(s->notSavingReason().find("read-only"), std::string::npos) << s->notSavingReason();
    EXPECT_FALSE(s->SetString("Kalo_CarsOwned", "0,4,5,"));
    EXPECT_EQ(s->GetString("Kalo_CarsOwned"), "0,4,5,");
    EXPECT_EQ(cap.Count(LogLevel::Error), 1);
  }
  EXPECT_TRUE(FileBytes(path) == before) << "the file is untouched";
  // Reading must leave no journal, WAL or renamed copy beside the save.
  for (auto& entry : fs::directory_iterator(disk.at)) EXPECT_EQ(entry.path().filename(), "settings.db");
  // TearDown gives back permission only on the outer folder, so this inner one has to be opened up
  // here. On the read-only tmpfs the call fails quietly into ec.
  fs::permissions(disk.at, fs::perms::owner_all, ec);
}

TEST_F(SqliteStoreTest, AFullDiskKeepsTheLastWholeStateAndSaysSoOnce) {
  LogCapture cap(log);
  {
    // At SQLite's default page size of 4096 bytes, six pages are 24576 bytes, while the 40 fillers
    // below need 120000, so the cap is reached partway through the loop.
    auto s = OpenSqliteSettings(db(), log, {.maxPageCount = 6});
    ASSERT_TRUE(s->SetInt("Kalo_Coins", 2500));
    ASSERT_TRUE(s->SetString("Kalo_CarsOwned", "0,3,"));
    int failures = 0;
    std::string big(3000, 'x');
    for (int i = 0; i < 40; ++i) failures += !s->SetString("filler" + std::to_string(i), big);
    EXPECT_GT(failures, 0) << "the page cap must run out";
    EXPECT_EQ(s->notSavingReason(), "the disk is full");
    EXPECT_FALSE(s->SetString("more", big));
    EXPECT_EQ(cap.Count(LogLevel::Error), 1) << "one line for a run of failing writes";
    {
      SettingsBatch buy(*s);
      s->SetInt("Kalo_Coins", 0);
      s->SetString("Kalo_CarsOwned", "0,3,7,");
      // The purchase itself is small, but the run now also holds fillers that found no room.
      EXPECT_FALSE(buy.Commit());
    }
    EXPECT_EQ(s->GetString("Kalo_CarsOwned"), "0,3,7,");
  }
  auto s = OpenSqliteSettings(db(), log);
  // The value just read from memory was "0,3,7,"; the file still has the last state that was saved
  // whole, with coins and cars from before the purchase.
  EXPECT_EQ(s->GetString("Kalo_CarsOwned"), "0,3,");
  EXPECT_EQ(s->GetInt("Kalo_Coins"), 2500);
  EXPECT_EQ(CorruptCopies(), 0);
}

TEST_F(SqliteStoreTest, ARealFullDiskLosesNoSaveAndSavesAgainOnceThereIsRoom) {
  SmallDisk disk(dir / "small");
  // Without the mount, the loop below would go on filling the machine's real disk until it was
  // full.
  if (!disk.mounted) GTEST_SKIP() << "needs a tmpfs (root)";
  fs::path path = disk.at / "settings.db";
  { OpenSqliteSettings(path.string(), log)->SetInt("Kalo_Coins", 37500); }
  {
    // Fill the disk to the last byte, then start the game.
    std::ofstream filler(disk.at / "filler", std::ios::binary);
    // At 4096 bytes a block, a disk of 256k is full after at most 64 of them; the failed write
    // then turns the stream false and ends the loop.
    std::string block(4096, 'f');
    while (filler.write(block.data(), block.size())) {
    }
  }
  LogCapture cap(log);
  auto s = OpenSqliteSettings(path.string(), log);
  EXPECT_EQ(s->GetInt("Kalo_Coins"), 37500) << "the save is read as it is";
  std::string big(20000, 'x');
  EXPECT_FALSE(s->SetString("Kalo_Big", big));
  EXPECT_FALSE(s->SetInt("Kalo_Coins", 38000));
  EXPECT_EQ(s->notSavingReason(), "the disk is full");
  EXPECT_EQ(cap.Count(LogLevel::Error), 1);
  fs::remove(disk.at / "filler");
  // One small write to another key is enough to bring the two refused ones, Kalo_Big and 38000
  // coins, into the file.
  EXPECT_TRUE(s->SetInt("Kalo_Avatar", 3));
  s.reset();
  auto again = OpenSqliteSettings(path.string(), log);
  EXPECT_EQ(again->GetInt("Kalo_Coins"), 38000);
  EXPECT_EQ(again->GetString("Kalo_Big"), big);
  EXPECT_EQ(CorruptCopies(), 0);
}

TEST_F(SqliteStoreTest, ATableOfAnotherLayoutIsLeftUntouched) {
  // It has the right table name but other columns. This is a sound database and not a damaged one,
  // so it must be neither written to nor moved aside.
  Sql("CREATE TABLE settings(name TEXT, data BLOB); INSERT INTO settings VALUES('x', 'y')");
  std::string before = FileBytes(db());
  {
    auto s = OpenSqliteSettings(db(), log);
    EXPECT_FALSE(s->saving());
    EXPECT_FALSE(s->SetInt("Kalo_Coins", 1));
  }
  EXPECT_TRUE(FileBytes(db()) == before) << "the file is untouched";
  EXPECT_EQ(CorruptCopies(), 0);
}

TEST_F(SqliteStoreTest, ASaveReplacedUnderTheGameIsKeptBesideTheWholeRunWrittenAgain) {
  auto s = OpenSqliteSettings(db(), log);
  s->SetInt("Kalo_Coins", 30000);
  s->SetString("Kalo_CarsOwned", "0,4,");
  // Someone puts another file at the save's name while the game runs.
  fs::rename(db(), dir / "elsewhere.db");
  // These side files belong to the database that was moved away. They may not exist, so the error
  // code is ignored.
  fs::remove(db() + "-wal", ec);
  fs::remove(db() + "-shm", ec);
  std::ofstream(db()) << "someone else's";
  LogCapture cap(log);
  // The open connection still refers to the moved file, so the store has to notice that the name
  // now leads elsewhere; writing on through the connection would save into elsewhere.db.
  EXPECT_TRUE(s->SetInt("Kalo_Coins", 42000));
  EXPECT_NE(s->saveNotice().find("the save was deleted while the game ran"), std::string::npos) << s->saveNotice();
  int replaced = 0;
  for (auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind("settings.db.replaced-", 0) == 0) {
      ++replaced;
      EXPECT_EQ(FileBytes(entry.path()), "someone else's");
    }
  EXPECT_EQ(replaced, 1);
  s.reset();
  auto again = OpenSqliteSettings(db(), log);
  EXPECT_EQ(again->GetInt("Kalo_Coins"), 42000);
  EXPECT_EQ(again->GetString("Kalo_CarsOwned"), "0,4,") << "the whole run, not only the last write";
}

TEST(TracingStore, JournalsBatchesAroundTheirWrites) {
  kalo::testing::TempFolder temp("trace");
  fs::path journal = temp / "journal.txt";
  {
    auto s = TracingSettingsStore::Open(std::make_unique<MemorySettingsStore>(), journal.string());
    ASSERT_NE(s, nullptr);
    s->SetInt("a", 1);
    SettingsBatch b(*s);
    // The tab inside the value has to come out as a backslash and a t, since a real tab separates
    // the fields of a journal line.
    s->SetString("b", "x\ty");
    {
      SettingsBatch dropped(*s);
      s->SetInt("c", 3);
    }
    EXPECT_TRUE(b.Commit());
    EXPECT_FALSE(s->HasKey("c"));
  }
  // A write is journalled before it is made and again when it has succeeded, and the outer commit
  // likewise. The write of c keeps its OK line although it is undone; only the ROLLBACK after it
  // tells a reader to drop it.
  EXPECT_EQ(FileBytes(journal),
            "BEGIN\tint\ta\t1\nOK\ta\nBATCH\nBEGIN\ttext\tb\tx\\ty\nOK\tb\nBATCH\nBEGIN\tint\tc\t3\nOK\tc\nROLLBACK\n"
            "COMMIT\nCOMMITTED\n");
  // A journal that cannot be opened gives no store at all, instead of one that runs without
  // tracing.
  EXPECT_EQ(TracingSettingsStore::Open(std::make_unique<MemorySettingsStore>(), "/nonexistent/dir/j.txt"), nullptr);
  fs::remove(journal);
}
