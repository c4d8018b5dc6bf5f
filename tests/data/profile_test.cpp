/*
 * Runs the player's profile and the catalog through the real menu scene over settings prepared in
 * advance. A test writes stored values first, then loads scene 0, which sets up GAME and GameData,
 * and afterwards looks at the profile, the log and what the store now holds. Both are reached
 * through static instance pointers, so nothing may use them before a scene is loaded. The last two
 * tests need no scene, as they call static functions of GAME for adding coins and counting losses.
 */
#include <gtest/gtest.h>

#include <limits>

#include "content/menu_scene.h"
#include "data/car_catalog.h"
#include "data/game.h"
#include "data/game_data.h"
#include "platform/engine/engine.h"

using namespace engine;
using kalo::Car;
using kalo::CarCatalog;
using kalo::GAME;
using kalo::GameData;

namespace {

// A menu scene holding the catalog and the profile over a store that tests prepare.
struct ProfileFixture : ::testing::Test {
  Engine e;
  // Not owned: the engine takes the store over in SetUp, and this pointer stays behind so tests
  // can write to it and inspect it directly.
  MemorySettingsStore* store = nullptr;

  // Only prepares the engine and loads nothing, so a test can still change the store before Start.
  // The menu is registered first because Start loads scene 0 by index.
  void SetUp() override {
    auto s = std::make_unique<MemorySettingsStore>(&e.log());
    store = s.get();
    e.SetSettingsStore(std::move(s));
    e.RegisterScene(content::kMenuSceneName, content::BuildMenuScene);
    e.RegisterScene("Track0", [](Engine& en) { en.CreateObject("Road"); });
  }
  void Start() { e.LoadScene(0); }
  GAME& game() { return *GAME::instance; }
  GameData& data() { return *GameData::instance; }
  // Keeps the order of the garage, which the tests compare along with the ids: a stored "5,,2,"
  // must give 5 before 2.
  std::vector<int> OwnedCarIds() {
    std::vector<int> ids;
    for (auto& c : game().user.carsOwned) ids.push_back(c->id);
    return ids;
  }
};

}  // namespace

TEST_F(ProfileFixture, CatalogLookupsReturnTheSharedRecords) {
  Start();
  EXPECT_EQ(data().GetCarById(9)->carName, "Supremacy");
  EXPECT_EQ(data().GetCarById(static_cast<int>(CarCatalog().size())), nullptr);
  EXPECT_EQ(data().GetCarById(-1), nullptr);
  EXPECT_EQ(data().GetAvatarById(0)->avatarPrice, 0);
  EXPECT_EQ(data().GetAvatarById(20), nullptr);
  // Compares pointers, not contents: two lookups must hand out the same record, so what one holder
  // changes in a car is seen by the others.
  EXPECT_EQ(data().GetCarById(3), data().GetCarById(3));
  const auto& lv = data().levels;
  ASSERT_EQ(lv.size(), 50u);
  EXPECT_EQ(lv[49]->title, "LEVEL 50");
  EXPECT_EQ(lv[49]->opponentCars, 10);
  EXPECT_EQ(lv[49]->totalLaps, 5);
  EXPECT_EQ(lv[31]->opponentCars, 1);
  // Counts the one-lap levels over the whole list, then pins the only one to index 33, which is
  // LEVEL 34.
  int oneLap = 0;
  for (auto& l : lv) oneLap += l->totalLaps == 1;
  EXPECT_EQ(oneLap, 1);
  EXPECT_EQ(lv[33]->totalLaps, 1);
  EXPECT_EQ(lv[24]->trackNumber, 7);
  EXPECT_EQ(lv[24]->reward, 35000);
}

// The original is first given a player's type, a lap and waypoints, so a clone that copied race
// state would show it. The push into the clone's list at the end proves the two lists are
// separate: the original still holds three entries.
TEST_F(ProfileFixture, CloneHasFreshRaceStateOfItsOwn) {
  Start();
  auto five = data().GetCarById(5);
  five->carType = Car::UserType::PLAYER;
  five->currentLap = 2;
  five->waypointsInCurrentLap = {0, 1, 2};
  auto clone = GameData::CloneCarObject(*five);
  EXPECT_NE(clone, five);
  EXPECT_EQ(clone->carName, "Behemoth");
  EXPECT_EQ(clone->carType, Car::UserType::AI);
  EXPECT_EQ(clone->currentLap, 0);
  EXPECT_TRUE(clone->waypointsInCurrentLap.empty());
  clone->waypointsInCurrentLap.push_back(4);
  EXPECT_EQ(five->waypointsInCurrentLap.size(), 3u);
}

// The whole store is compared, so an extra key fails as surely as a missing one. Kalo_Coins is
// absent on purpose: the 2500 starting coins exist only in memory until SaveUser runs.
TEST_F(ProfileFixture, FirstRunStoresExactlyTheFirstRunKeys) {
  Start();
  EXPECT_EQ(game().user.coins, 2500);
  EXPECT_EQ(OwnedCarIds(), (std::vector<int>{0}));
  ASSERT_EQ(game().user.avatarsOwned.size(), 1u);
  EXPECT_TRUE(game().user.isSoundEnabled);
  EXPECT_FALSE(e.audio().paused);
  using V = SettingsStore::Value;
  std::map<std::string, V, std::less<>> want = {{"Kalo_CarsOwned", V{std::string("0,")}},
                                                {"Kalo_Car", V{0}},
                                                {"Kalo_AvatarsOwned", V{std::string("0,")}},
                                                {"Kalo_Avatar", V{0}},
                                                {"isLevel0Unlocked", V{1}},
                                                {"Kalo_SoundEnabled", V{1}}};
  EXPECT_EQ(store->Snapshot(), want);
}

// An empty piece, as in "5,,2,", is skipped silently, while an unusable one costs an error. In
// "0,12,-1, 7," the 12, the -1 and the 7 with its leading space give three errors, yet car 0
// remains and the stored text is left alone. The text is rewritten to "0," only when no car could
// be taken from it.
TEST_F(ProfileFixture, StoredListsLoadInOrderAndBadPiecesAreSkippedWithAnError) {
  struct Case {
    const char* stored;
    std::vector<int> owned;
    int errors;
    const char* storedAfter;
  } cases[] = {
      {"0,3,", {0, 3}, 0, "0,3,"},
      {"5,,2,", {5, 2}, 0, "5,,2,"},
      {"3", {0}, 0, "0,"},  // a single piece is not used: the starter car replaces it
      {"", {0}, 0, "0,"},
      {"0,x,4,", {0, 4}, 1, "0,x,4,"},
      {"0,12,-1, 7,", {0}, 3, "0,12,-1, 7,"},
      {"x,y,", {0}, 2, "0,"},  // nothing usable left: the starter car
  };
  for (const auto& c : cases) {
    Engine en;
    LogCapture cap(en.log());
    en.settings().SetString("Kalo_CarsOwned", c.stored);
    en.RegisterScene(content::kMenuSceneName, content::BuildMenuScene);
    en.LoadScene(0);
    std::vector<int> ids;
    for (auto& car : GAME::instance->user.carsOwned) {
      // An ASSERT, since the next line reads through the pointer.
      ASSERT_NE(car, nullptr);
      ids.push_back(car->id);
    }
    EXPECT_EQ(ids, c.owned) << c.stored;
    EXPECT_EQ(cap.CountContaining("in Kalo_CarsOwned"), c.errors) << c.stored;
    EXPECT_EQ(en.settings().GetString("Kalo_CarsOwned"), c.storedAfter) << c.stored;
  }
}

TEST(StoredOwnedCars, AnIdPastTheIntegerRangeOrWithASignOwnsNoCar) {
  // Cut to 32 bits, 4294967299 would read as car 3.
  for (const char* stored : {"4294967299,", "2147483648,", "99999999999,", "-1,", "+3,", "0,4294967299,"}) {
    Engine en;
    LogCapture cap(en.log());
    en.settings().SetString("Kalo_CarsOwned", stored);
    en.RegisterScene(content::kMenuSceneName, content::BuildMenuScene);
    en.LoadScene(0);
    std::vector<int> ids;
    for (auto& car : GAME::instance->user.carsOwned) ids.push_back(car->id);
    EXPECT_EQ(ids, std::vector<int>{0}) << stored << ": only the starter car";
    EXPECT_EQ(cap.CountContaining("in Kalo_CarsOwned: not an id in the catalog"), 1) << stored;
  }
}

// Each row spoils one thing and expects one repair. A car in use that is not owned gives way to
// the first owned car: with "3,0," and car 42 that is 3, not 0. In the last row the lone "5" is
// replaced by the starter car without an error, so the only line logged is about car 5 no longer
// being owned.
TEST_F(ProfileFixture, HostileStoredValuesLoadAsAProfileThePlayerCouldHave) {
  struct Case {
    const char* what;
    const char* cars;
    int car;
    const char* avatars;
    int avatar;
    int coins;
    std::vector<int> owned;
    int carAfter, avatarAfter, coinsAfter;
    const char* error;  ///< the one error line's fragment
  } cases[] = {
      {"negative purse", "0,", 0, "0,", 0, -5000, {0}, 0, 0, 0, "Kalo_Coins holds -5000 coins"},
      {"car not owned", "0,3,", 7, "0,", 0, 10, {0, 3}, 0, 0, 10, "The stored car 7 is not owned"},
      {"car not in catalog", "3,0,", 42, "0,", 0, 10, {3, 0}, 3, 0, 10, "The stored car 42 is not owned"},
      {"avatar not owned", "0,", 0, "0,5,", 9, 10, {0}, 0, 0, 10, "The stored avatar 9 is not owned"},
      {"duplicate ids", "0,3,3,0,", 3, "0,", 0, 10, {0, 3}, 3, 0, 10, "listed twice"},
      {"single piece, car 5 in use", "5", 5, "0,", 0, 10, {0}, 0, 0, 10, "The stored car 5 is not owned"},
  };
  for (const auto& c : cases) {
    Engine en;
    en.settings().SetString("Kalo_CarsOwned", c.cars);
    en.settings().SetInt("Kalo_Car", c.car);
    en.settings().SetString("Kalo_AvatarsOwned", c.avatars);
    en.settings().SetInt("Kalo_Avatar", c.avatar);
    en.settings().SetInt("Kalo_Coins", c.coins);
    LogCapture cap(en.log());
    en.RegisterScene(content::kMenuSceneName, content::BuildMenuScene);
    en.LoadScene(0);
    GAME& g = *GAME::instance;
    std::vector<int> ids;
    for (auto& car : g.user.carsOwned) ids.push_back(car->id);
    EXPECT_EQ(ids, c.owned) << c.what;
    EXPECT_EQ(g.user.currentCarId, c.carAfter) << c.what;
    EXPECT_EQ(g.user.currentAvatarId, c.avatarAfter) << c.what;
    EXPECT_EQ(g.user.coins, c.coinsAfter) << c.what;
    // The list "0,3,3,0," repeats both 3 and 0, and each repeat logs its own line, so that row
    // expects two errors where the others expect one.
    EXPECT_EQ(cap.Count(LogLevel::Error), c.error == std::string("listed twice") ? 2 : 1) << c.what;
    EXPECT_EQ(cap.CountContaining(c.error), c.error == std::string("listed twice") ? 2 : 1) << c.what;
    // When the load stores the garage again, it stores the car in use with it, never an unowned one.
    if (en.settings().GetString("Kalo_CarsOwned") == "0,") {
      // The default of -1 is no car's id, so a missing Kalo_Car fails here instead of passing as
      // car 0.
      EXPECT_EQ(en.settings().GetInt("Kalo_Car", -1), g.user.currentCarId) << c.what;
    }
  }
}

TEST_F(ProfileFixture, SoundSwitchReadsPositiveAsOnAndPausesAudioWhenOff) {
  for (auto [stored, on] : std::vector<std::pair<int, bool>>{{5, true}, {1, true}, {0, false}, {-3, false}}) {
    Engine en;
    en.settings().SetInt("Kalo_SoundEnabled", stored);
    en.RegisterScene(content::kMenuSceneName, content::BuildMenuScene);
    en.LoadScene(0);
    EXPECT_EQ(GAME::instance->user.isSoundEnabled, on) << stored;
    EXPECT_EQ(en.audio().paused, !on) << stored;
    // Loading also tidies the stored number: 5 becomes 1 and -3 becomes 0.
    EXPECT_EQ(en.settings().GetInt("Kalo_SoundEnabled"), on ? 1 : 0);
  }
  // From here on the fixture's own engine is used, so game() must be the GAME that writes to the
  // fixture's store.
  Start();
  game().UpdateSound(false);
  EXPECT_EQ(store->GetInt("Kalo_SoundEnabled"), 0);
  EXPECT_FALSE(game().user.isSoundEnabled);
  EXPECT_TRUE(e.audio().paused);
  game().UpdateSound(true);
  EXPECT_EQ(store->GetInt("Kalo_SoundEnabled"), 1);
  EXPECT_FALSE(e.audio().paused);
}

// Car 4 costs 150000 and the purse holds 100, yet the unlock succeeds and the purse is unchanged.
// Unlocking neither checks nor takes the price, so whoever calls it must do both.
TEST_F(ProfileFixture, UnlocksStoreWithoutTouchingCoins) {
  Start();
  game().user.coins = 100;
  game().UnlockLevel(7);
  EXPECT_EQ(store->GetInt("isLevel7Unlocked"), 1);
  auto clone = GameData::CloneCarObject(*data().GetCarById(4));
  game().UnlockCar(*clone);
  EXPECT_EQ(game().user.carsOwned.back(), data().GetCarById(4)) << "the catalog's record, not the clone";
  EXPECT_EQ(game().user.coins, 100);
  game().user.currentCarId = 4;
  game().SaveCars();
  EXPECT_EQ(store->GetString("Kalo_CarsOwned"), "0,4,");
  EXPECT_EQ(store->GetInt("Kalo_Car"), 4);
  game().UnlockAvatar(*data().GetAvatarById(3));
  EXPECT_EQ(store->GetString("Kalo_AvatarsOwned"), "0,3,");
  EXPECT_FALSE(store->HasKey("Kalo_Coins")) << "coins are stored only by SaveUser";
  game().SaveUser();
  EXPECT_EQ(store->GetInt("Kalo_Coins"), 100);
}

// The menu scene is built three times here, once by Start and twice in the loop. The later builds
// must leave the first GAME in place and must not append the catalog again, which the list sizes
// would show as doubled.
TEST_F(ProfileFixture, ReloadingTheMenuKeepsOneCatalogAndTheLoadedProfile) {
  Start();
  game().user.coins = 777;  // not saved: a reload must not re-read the store
  GAME* first = &game();
  for (int i = 0; i < 2; ++i) {
    e.LoadScene("Track0");
    e.LoadScene(0);
    e.Tick(1.0f / 60);
  }
  EXPECT_EQ(e.CountLive<GameData>(), 1);
  EXPECT_EQ(e.CountLive<GAME>(), 1);
  EXPECT_EQ(&game(), first);
  EXPECT_EQ(game().user.coins, 777);
  EXPECT_EQ(data().cars.size(), CarCatalog().size());
  EXPECT_EQ(data().avatars.size(), 20u);
  EXPECT_EQ(data().levels.size(), 50u);
}

// Loading the profile does not store Kalo_Level, so each reader's own default applies: 0 for the
// profile and 2 for the read below. Writing the key during the load would make the second read
// return that value instead.
TEST_F(ProfileFixture, ProfileAndRaceReadDifferentDefaultsOfTheLevelKey) {
  Start();
  EXPECT_EQ(game().user.currentLevelId, 0);
  EXPECT_EQ(store->GetInt("Kalo_Level", 2), 2);
}

// Puts text under a number's key and a number under a list's key, both before Start. The profile
// then loads as on a first run, with 2500 coins and the starter car.
TEST_F(ProfileFixture, WrongTypeReadsAsDefaultWithOneError) {
  store->SetString("Kalo_Coins", "lots");
  store->SetInt("Kalo_CarsOwned", 3);
  LogCapture cap(e.log());
  Start();
  EXPECT_EQ(game().user.coins, 2500);
  EXPECT_EQ(OwnedCarIds(), (std::vector<int>{0}));
  EXPECT_EQ(cap.CountContaining("\"Kalo_Coins\" does not hold"), 1);
  EXPECT_EQ(cap.CountContaining("\"Kalo_CarsOwned\" does not hold"), 1);
}

// The sum is held at the largest int32_t, as plain signed addition would overflow, which is
// undefined in C++. It is not held at zero: 100 and -150 give -50, so a caller that wants no debt
// has to check first.
TEST(Coins, AdditionsSaturateInsideTheIntegerRange) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(GAME::AddCoins(2500, 500), 3000);
  EXPECT_EQ(GAME::AddCoins(kMax - 10, 95000), kMax);
  EXPECT_EQ(GAME::AddCoins(kMax, kMax), kMax);
  EXPECT_EQ(GAME::AddCoins(100, -150), -50);
}

namespace {

// Rows read level, won, losses in a row. Three losses on level 4 become 0 after a win there, but 1
// after a loss on level 5, because that loss is already the first of a new run.
TEST(LastRace, LossesInARowCountOnOneLevelAndStartOverOnAWinOrAnotherLevel) {
  using R = GAME::LastRace;
  const struct {
    R before;
    int level;
    bool won;
    R after;
  } rows[] = {
      {{}, 4, false, {4, false, 1}},             // nothing raced yet
      {{4, false, 1}, 4, false, {4, false, 2}},  // again on the same level
      {{4, false, 3}, 4, true, {4, true, 0}},    // won at last
      {{4, false, 3}, 5, false, {5, false, 1}},  // another level
      {{4, true, 0}, 4, false, {4, false, 1}},   // replaying a level already won
  };
  for (const auto& r : rows) {
    R after = GAME::AfterRace(r.before, r.level, r.won);
    EXPECT_EQ(after.levelID, r.after.levelID);
    EXPECT_EQ(after.won, r.after.won);
    EXPECT_EQ(after.lossesInARow, r.after.lossesInARow) << r.before.levelID << " " << r.before.lossesInARow;
  }
}

}  // namespace
