// The save as an adversarial player meets it: a real SQLite file in a folder of its own, the real game
// started on it, and what the menus then tell the player.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "apps/app.h"
#include "data/game.h"
#include "platform/backends/headless/headless.h"
#include "platform/engine/settings.h"
#include "tests/apps/kalo_process.h"
#include "tests/testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Runs SQL on a database file as another program would.
void Sql(const fs::path& db, const std::string& sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(raw);
}

/// The files in the folder whose names start with `prefix`.
std::vector<fs::path> Named(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> found;
  for (auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  return found;
}

constexpr const char* kNotice = "PANEL_TOP/SaveNotice/Text_SaveNotice";

/// The game started on a data folder and run to its menu.
struct Played {
  std::unique_ptr<app::Game> game;
  app::StartRefusal refusal;

  explicit Played(const fs::path& dir) {
    app::Options o;
    o.headless = true;
    o.dataDir = dir.string();
    o.seed = 1;
    o.seedGiven = true;
    game = app::StartGame(o, &refusal);
    if (game) Frames(3);
  }
  void Frames(int n) { engine::HeadlessBackend(*game->engine).RunFrames(n); }
  kalo::GAME& profile() const { return *kalo::GAME::instance.Get(); }
  /// What the menu's notice under the top bar says; empty while it is hidden.
  std::string Notice() const {
    for (auto* root : game->engine->roots())
      if (!root->destroyed() && root->name() == "Canvas")
        if (engine::Object* o = root->FindChild(kNotice); o && o->activeInHierarchy())
          return o->GetComponent<engine::Label>()->text;
    return "";
  }
  std::string Cars() const { return kalo::GAME::IdList(profile().user.carsOwned); }
};

struct SaveEdges : ::testing::Test {
  kalo::testing::TempFolder temp{"edges"};
  fs::path dir = temp / "data";
  fs::path db = dir / "settings.db";
  void SetUp() override { fs::create_directories(dir); }
  /// A save the game wrote itself, then the rows given.
  void Save(const std::string& sql) {
    { Played first(dir); }
    Sql(db, sql);
  }
  /// The stored rows, as a player's later start of the game reads them.
  engine::SettingsStore::Values Stored(const fs::path& file) {
    engine::Log quiet;
    return engine::OpenSqliteSettings(file.string(), quiet)->Snapshot();
  }
};

// A row of the wrong type tag is read by what it holds; nothing of it is lost at the next save.
TEST_F(SaveEdges, ARowWithTheWrongTagIsReadByWhatItHolds) {
  Save(
      "UPDATE settings SET type='int', value='0,1,' WHERE key='Kalo_CarsOwned';"
      "INSERT INTO settings VALUES('Kalo_Coins','text','17500')");
  Played p(dir);
  EXPECT_EQ(p.Cars(), "0,1,");
  EXPECT_EQ(p.profile().user.coins, 17500);
  EXPECT_EQ(p.Notice(), "") << "nothing was lost, nothing to say";
  // A purchase of 1,000 coins.
  p.profile().user.coins -= 1000;
  p.profile().SaveUser();
  p.profile().SaveCars();
  auto stored = Stored(db);
  EXPECT_EQ(std::get<int32_t>(stored["Kalo_Coins"]), 16500);
  EXPECT_EQ(std::get<std::string>(stored["Kalo_CarsOwned"]), "0,1,");
  EXPECT_TRUE(Named(dir, "settings.db.backup-").empty());
}

// A row that cannot be read stays in a copy of the whole save before the first write replaces it, and the
// player is told where.
TEST_F(SaveEdges, AnUnreadableRowIsCopiedBeforeItIsReplacedAndThePlayerToldWhere) {
  Save("UPDATE settings SET value=zeroblob(1000000) WHERE key='Kalo_CarsOwned'");
  Played p(dir);
  EXPECT_EQ(p.Cars(), "0,") << "the game plays on with the starter car";
  auto copies = Named(dir, "settings.db.backup-");
  ASSERT_EQ(copies.size(), 1u) << "the starter list was stored, so the odd row was copied first";
  EXPECT_EQ(p.Notice(),
            "A VALUE IN THE SAVE COULD NOT BE READ: THE SAVE IS COPIED TO " + copies[0].filename().string());
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(copies[0].c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(raw, "SELECT length(value) FROM settings WHERE key='Kalo_CarsOwned'", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), 1000000) << "the copy holds the row whole";
  sqlite3_finalize(s);
  sqlite3_close(raw);
  p.profile().SaveUser();
  EXPECT_EQ(Named(dir, "settings.db.backup-").size(), 1u) << "one copy per run";
}

// An owned list far longer than the catalog is one error line and a start in time proportional to it; the
// catalog's ids in it are kept, and so is the list itself, in a copy of the save.
TEST_F(SaveEdges, AnOverlongOwnedListIsOneErrorAndKeepsTheCarsInIt) {
  std::string list = "0,3,";
  while (list.size() < 2000000) list += "99999999,";
  Save("UPDATE settings SET value='" + list + "' WHERE key='Kalo_CarsOwned'");
  Played p(dir);
  EXPECT_EQ(p.Cars(), "0,3,");
  // The list is stored again as the player's two cars the next time the cars are saved: a copy first.
  p.profile().SaveCars();
  auto copies = Named(dir, "settings.db.backup-");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(std::get<std::string>(Stored(copies[0])["Kalo_CarsOwned"]), list);
  EXPECT_EQ(std::get<std::string>(Stored(db)["Kalo_CarsOwned"]), "0,3,");
  std::string log = Bytes(dir / "kalo.log");
  EXPECT_LT(log.size(), 20000u) << "no line per bogus id";
  EXPECT_NE(log.find("Kalo_CarsOwned lists " + std::to_string(2 + (list.size() - 4) / 9) + " ids"), std::string::npos);
  EXPECT_EQ(log.find("Skipping"), std::string::npos);
}

// Saves that are not a plain file of this game's own are neither followed, nor read, nor changed, and the
// menus say which it is.
TEST_F(SaveEdges, ASaveThatIsNotTheGamesOwnIsLeftUntouchedAndNamed) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir, const fs::path& other)> make;
    const char* notice;
  } cases[] = {
      {"a link to another program's database",
       [](const fs::path& d, const fs::path& other) { fs::create_symlink(other, d / "settings.db"); },
       "PROGRESS IS NOT BEING SAVED: THE SAVE IS A LINK"},
      {"a dangling link",
       [](const fs::path& d, const fs::path& other) {
         fs::create_symlink(other.string() + "-gone", d / "settings.db");
       },
       "PROGRESS IS NOT BEING SAVED: THE SAVE IS A LINK"},
      {"a link at the journal's name",
       [](const fs::path& d, const fs::path& other) { fs::create_symlink(other, d / "settings.db-wal"); },
       "PROGRESS IS NOT BEING SAVED: THE SAVE IS A LINK"},
      {"a directory", [](const fs::path& d, const fs::path&) { fs::create_directories(d / "settings.db" / "x"); },
       "PROGRESS IS NOT BEING SAVED: THE SAVE IS A DIRECTORY"},
      {"another program's database",
       [](const fs::path& d, const fs::path& other) { fs::copy_file(other, d / "settings.db"); },
       "PROGRESS IS NOT BEING SAVED: THE SAVE IS ANOTHER PROGRAM'S DATABASE"},
      {"another program's table named settings",
       [](const fs::path& d, const fs::path&) {
         Sql(d / "settings.db", "CREATE TABLE settings(name TEXT, data BLOB); INSERT INTO settings VALUES('x','y')");
       },
       "PROGRESS IS NOT BEING SAVED: THE SAVE IS ANOTHER PROGRAM'S DATABASE"},
      {"a settings table in another application's file",
       [](const fs::path& d, const fs::path&) {
         Sql(d / "settings.db",
             "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value NOT NULL);"
             "PRAGMA application_id=1234");
       },
       "PROGRESS IS NOT BEING SAVED: THE SAVE IS ANOTHER PROGRAM'S DATABASE"},
      {"a save of a later version",
       [](const fs::path& d, const fs::path&) {
         { Played first(d); }
         Sql(d / "settings.db", "PRAGMA user_version=9");
       },
       "PROGRESS IS NOT BEING SAVED: THE SAVE IS FROM A NEWER VERSION OF THE GAME"},
      {"more rows than the game ever writes",
       [](const fs::path& d, const fs::path&) {
         { Played first(d); }
         Sql(d / "settings.db",
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100001) "
             "INSERT INTO settings SELECT 'junk' || i, 'int', 1 FROM n");
       },
       "PROGRESS IS NOT BEING SAVED: THE SAVE IS FAR BIGGER THAN ANY THE GAME WRITES"},
  };
  fs::path other = temp / "other.db";
  Sql(other, "PRAGMA journal_mode=DELETE; CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES('keep me')");
  const std::string otherBytes = Bytes(other);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    c.make(dir, other);
    std::string before = fs::is_regular_file(fs::symlink_status(db)) ? Bytes(db) : "";
    {
      Played p(dir);
      ASSERT_TRUE(p.game) << p.refusal.message;
      EXPECT_EQ(p.Notice(), c.notice);
      EXPECT_EQ(p.profile().user.coins, 2500) << "a new profile, in memory";
      p.profile().user.coins = 99999;
      p.profile().SaveUser();
    }
    EXPECT_TRUE(Bytes(other) == otherBytes) << "the other program's file is untouched";
    EXPECT_FALSE(fs::exists(other.string() + "-gone")) << "a dangling link is not followed to make its target";
    if (!before.empty()) {
      EXPECT_TRUE(Bytes(db) == before);
    }
    EXPECT_TRUE(Named(dir, "settings.db.").empty()) << "nothing moved aside";
  }
}

// A damaged save is moved aside, as before, and now the menus say where it went.
TEST_F(SaveEdges, ADamagedSaveMovedAsideIsShownWithWhereItWent) {
  std::ofstream(db, std::ios::binary) << std::string(3000, '\x5a');
  Played p(dir);
  auto aside = Named(dir, "settings.db.corrupt-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(p.Notice(),
            "THE SAVE WAS DAMAGED: IT IS KEPT AS " + aside[0].filename().string() + ", AND A NEW ONE WAS STARTED");
  EXPECT_EQ(Bytes(aside[0]), std::string(3000, '\x5a'));
}

// Links planted at the lock's and the log's names are never written through.
TEST_F(SaveEdges, LinksAtTheLockAndTheLogAreNotFollowed) {
  fs::path victim = temp / "victim.txt";
  std::ofstream(victim) << "precious";
  fs::create_symlink(victim, dir / "kalo.log");
  {
    Played p(dir);
    ASSERT_TRUE(p.game) << p.refusal.message;
    EXPECT_TRUE(p.profile().engine().settings().saving()) << "a link at the log costs only the log file";
  }
  EXPECT_EQ(Bytes(victim), "precious");
  EXPECT_TRUE(fs::is_symlink(dir / "kalo.log"));

  fs::remove(dir / "kalo.log");
  fs::remove(dir / "kalo.lock");
  fs::remove(db);
  fs::create_symlink(victim, dir / "kalo.lock");
  Played refused(dir);
  EXPECT_EQ(refused.game, nullptr);
  EXPECT_EQ(refused.refusal.status, 3);
  EXPECT_NE(refused.refusal.message.find("kalo.lock\" is a link"), std::string::npos) << refused.refusal.message;
  EXPECT_EQ(Bytes(victim), "precious");
  EXPECT_FALSE(fs::exists(db)) << "refused before the save was opened";
}

// The data folder deleted while the game runs: the next save makes it again, with its lock, and writes the
// whole run there; a second copy started after that is refused.
TEST_F(SaveEdges, ADataFolderDeletedDuringPlayIsMadeAgainWithEverything) {
  Played p(dir);
  p.profile().user.coins = 30000;
  p.profile().SaveUser();
  fs::remove_all(dir);
  // Races won since: every one of them must reach the disk.
  p.profile().user.coins = 42000;
  p.profile().SaveUser();
  p.profile().UnlockLevel(5);
  p.Frames(1);
  EXPECT_EQ(p.Notice(), "THE DATA FOLDER WAS DELETED WHILE THE GAME RAN: IT WAS MADE AGAIN WITH ALL YOUR PROGRESS");
  auto stored = Stored(db);
  EXPECT_EQ(std::get<int32_t>(stored["Kalo_Coins"]), 42000);
  EXPECT_EQ(std::get<int32_t>(stored["isLevel5Unlocked"]), 1);
  EXPECT_EQ(std::get<std::string>(stored["Kalo_CarsOwned"]), "0,") << "everything, not only what changed";
  EXPECT_NE(Bytes(dir / "kalo.log").find("was deleted or replaced while the game ran"), std::string::npos)
      << "the log goes to the new folder too";
  Played second(dir);
  EXPECT_EQ(second.game, nullptr) << "the lock is back";
  EXPECT_EQ(second.refusal.status, 3);
}

// When a second copy took the recreated folder first, the first copy writes nothing there and says so.
TEST_F(SaveEdges, ADataFolderTakenByASecondCopyIsLeftToIt) {
  Played first(dir);
  fs::remove_all(dir);
  Played second(dir);
  ASSERT_TRUE(second.game) << second.refusal.message;
  std::string before = Bytes(db);
  // Both copies live in this process; the first one's store is reached through its own engine.
  engine::SettingsStore& firstStore = first.game->engine->settings();
  EXPECT_FALSE(firstStore.SetInt("Kalo_Coins", 42000));
  EXPECT_EQ(firstStore.notSavingReason(), "another copy of the game uses the data folder now");
  EXPECT_TRUE(Bytes(db) == before) << "the second copy's save is untouched";
}

// A command line the game cannot carry out is refused before the save is opened: a damaged save stays where
// it is, and nothing is made in the data folder.
TEST_F(SaveEdges, ARefusedCommandLineTouchesNothing) {
  std::ofstream(db, std::ios::binary) << std::string(3000, '\x5a');
  fs::create_directories(temp / "a-folder");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--autoplay", "51"}, "--autoplay"},
      {{"--autoplay", "1-5", "--report", (temp / "a-folder").string()}, "is a directory"},
      {{"--autoplay", "1", "--report", (temp / "no" / "such" / "r.json").string()}, "cannot be written"},
  };
  for (auto& c : cases) {
    std::vector<std::string> args = {"--headless", "--data-dir", dir.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    kalo::testing::KaloExit run = kalo::testing::RunKalo(args, temp / "err.txt");
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_TRUE(Named(dir, "settings.db.corrupt-").empty());
  EXPECT_FALSE(fs::exists(dir / "kalo.log"));
  EXPECT_FALSE(fs::exists(dir / "kalo.lock"));
}

}  // namespace
