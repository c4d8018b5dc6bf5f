#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/log.h"
#include "platform/engine/settings.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

struct SqliteStoreTest : ::testing::Test {
  fs::path dir;
  Log log;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kalo-store-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string db() const { return (dir / "settings.db").string(); }
};

}  // namespace

TEST_F(SqliteStoreTest, ValuesSurviveReopeningAndKeepTheirTypes) {
  {
    auto s = OpenSqliteSettings(db(), log);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->SetInt("Kalo_Coins", 2500));
    EXPECT_TRUE(s->SetString("Kalo_CarsOwned", "0,3,"));
    EXPECT_TRUE(s->SetInt("Kalo_Coins", -7));
    EXPECT_TRUE(s->SetString("name", "Çağrı ş"));
    EXPECT_TRUE(s->SetString("quote", "it's \"odd\"; DROP TABLE settings;--"));
  }
  auto s = OpenSqliteSettings(db(), log);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetInt("Kalo_Coins", 0), -7);
  EXPECT_EQ(s->GetString("Kalo_CarsOwned"), "0,3,");
  EXPECT_EQ(s->GetString("name"), "Çağrı ş");
  EXPECT_EQ(s->GetString("quote"), "it's \"odd\"; DROP TABLE settings;--");
  EXPECT_EQ(s->GetInt("absent", 42), 42);
  EXPECT_FALSE(s->HasKey("absent"));
  EXPECT_EQ(s->Snapshot().size(), 4u);
  EXPECT_TRUE(s->DeleteKey("name"));
  EXPECT_FALSE(s->HasKey("name"));
  EXPECT_TRUE(s->DeleteAll());
  EXPECT_TRUE(s->Snapshot().empty());
}

TEST_F(SqliteStoreTest, TheFileHasTheDocumentedTableInWalMode) {
  { OpenSqliteSettings(db(), log)->SetInt("k", 1); }
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw, "SELECT sql FROM sqlite_master WHERE name='settings'", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  EXPECT_NE(sql.find("key TEXT PRIMARY KEY NOT NULL"), std::string::npos);
  EXPECT_NE(sql.find("CHECK(type IN ('int','text'))"), std::string::npos);
  sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
  // A value of the wrong type written by hand reads as the default, with one error line.
  sqlite3_exec(raw, "INSERT INTO settings VALUES('coins','text','many')", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  LogCapture cap(log);
  auto s = OpenSqliteSettings(db(), log);
  EXPECT_EQ(s->GetInt("coins", 2500), 2500);
  EXPECT_EQ(s->GetString("k", "d"), "d");
  EXPECT_EQ(cap.Count(LogLevel::Error), 2);
}

TEST_F(SqliteStoreTest, AnUnreadableFileIsMovedAsideAndAFreshStoreStarts) {
  {
    std::ofstream f(db(), std::ios::binary);
    f << "this is not a database, just some bytes that a crash might leave behind...";
  }
  LogCapture cap(log);
  auto s = OpenSqliteSettings(db(), log);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->SetInt("k", 1));
  EXPECT_EQ(cap.Count(LogLevel::Error), 1);
  int aside = 0;
  for (auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind("settings.db.corrupt-", 0) == 0) {
      ++aside;
      EXPECT_GT(fs::file_size(entry.path()), 10u) << "the old file is kept whole";
    }
  EXPECT_EQ(aside, 1);
}

TEST_F(SqliteStoreTest, AFolderThatCannotBeWrittenGivesNoStore) {
  if (::geteuid() == 0) {
    // Root writes anywhere; a path under a regular file can never be created.
    std::ofstream(dir / "file") << "x";
    EXPECT_EQ(OpenSqliteSettings((dir / "file" / "settings.db").string(), log), nullptr);
    return;
  }
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(OpenSqliteSettings(db(), log), nullptr);
  fs::permissions(dir, fs::perms::owner_all);
}

TEST_F(SqliteStoreTest, AFullDiskKeepsTheLastGoodStateAndSaysSoOnce) {
  LogCapture cap(log);
  {
    auto s = OpenSqliteSettings(db(), log, {.maxPageCount = 6});
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->SetInt("Kalo_Coins", 2500));
    ASSERT_TRUE(s->SetString("Kalo_CarsOwned", "0,3,"));
    int failures = 0;
    std::string big(3000, 'x');
    for (int i = 0; i < 40; ++i) failures += !s->SetString("filler" + std::to_string(i), big);
    EXPECT_GT(failures, 0) << "the page cap must run out";
    EXPECT_FALSE(s->SetString("more", big));
    EXPECT_EQ(cap.Count(LogLevel::Error), 1) << "one line for a run of failing writes";
    s->SetInt("Kalo_Coins", 99999);
    EXPECT_EQ(s->GetString("Kalo_CarsOwned"), "0,3,");
  }
  auto s = OpenSqliteSettings(db(), log);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetString("Kalo_CarsOwned"), "0,3,");
  int coins = s->GetInt("Kalo_Coins");
  EXPECT_TRUE(coins == 2500 || coins == 99999) << "a write either happened whole or not at all";
}
