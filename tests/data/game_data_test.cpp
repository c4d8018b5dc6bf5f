// The catalog against its tables, every row and every field: a changed price, reward or lap count in any row
// fails here, not only in the rows other tests happen to look at.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>

#include "data/game_data.h"

namespace kalo {
namespace {

// The expected values stand here by hand instead of being read from CarCatalog(), so a change to
// the catalog has to be repeated here on purpose. The four ratings are whole numbers, which a
// float holds exactly, so the test can compare them with EXPECT_EQ.
struct CarRow {
  int id;
  const char* carName;
  int carPrice;
  float topSpeed, nitro, handling, brakes;
};
// Order matters: row i is compared with data.cars[i], ids included. A car inserted in the middle
// would shift the rows after it and fail them too, not only its own.
const CarRow kCars[] = {
    {0, "Hydra", 0, 6, 0, 5, 5},
    {1, "Onyx", 5000, 7, 3, 4, 7},
    {2, "Dominion", 25000, 9, 5, 7, 9},
    {3, "Prodigy", 75000, 10, 7, 7, 10},
    {4, "Phantom", 150000, 10, 8, 7, 11},
    {5, "Behemoth", 300000, 12, 10, 8, 12},
    {6, "Viper", 500000, 13, 2, 3, 18},
    {7, "Hercules", 750000, 15, 8, 4, 10},
    {8, "Daydream", 1000000, 16, 15, 10, 17},
    {9, "Supremacy", 1500000, 18, 18, 14, 18},
};

// Avatar prices by id.
const int kAvatarPrices[] = {0,     1000,  2000,  5000,  7000,  8000,  8000,  8000,  10000, 12500,
                             15000, 17500, 20000, 25000, 30000, 35000, 40000, 45000, 50000, 75000};

// A level has no id column; its place in kLevels is its index in data.levels, and the title counts
// one higher. Row 0 is "LEVEL 1" and row 49 is "LEVEL 50".
struct LevelRow {
  const char* title;
  int trackNumber, difficulty, opponentCars, reward, totalLaps;
};
const LevelRow kLevels[] = {
    {"LEVEL 1", 0, 1, 2, 500, 2},      {"LEVEL 2", 1, 2, 2, 1000, 2},     {"LEVEL 3", 0, 3, 3, 1000, 2},
    {"LEVEL 4", 2, 4, 4, 2000, 2},     {"LEVEL 5", 4, 4, 2, 5000, 2},     {"LEVEL 6", 2, 5, 3, 10000, 2},
    {"LEVEL 7", 5, 6, 3, 15000, 2},    {"LEVEL 8", 3, 6, 3, 15000, 2},    {"LEVEL 9", 6, 6, 3, 15000, 2},
    {"LEVEL 10", 2, 7, 3, 25000, 3},   {"LEVEL 11", 1, 7, 3, 25000, 2},   {"LEVEL 12", 0, 7, 3, 25000, 2},
    {"LEVEL 13", 2, 8, 3, 25000, 2},   {"LEVEL 14", 3, 8, 3, 25000, 2},   {"LEVEL 15", 4, 8, 3, 25000, 2},
    {"LEVEL 16", 5, 9, 3, 25000, 2},   {"LEVEL 17", 6, 9, 3, 25000, 2},   {"LEVEL 18", 1, 9, 3, 25000, 3},
    {"LEVEL 19", 0, 10, 3, 30000, 3},  {"LEVEL 20", 2, 10, 3, 30000, 3},  {"LEVEL 21", 0, 10, 3, 30000, 3},
    {"LEVEL 22", 2, 10, 3, 30000, 4},  {"LEVEL 23", 5, 10, 3, 35000, 4},  {"LEVEL 24", 3, 11, 4, 35000, 4},
    {"LEVEL 25", 7, 11, 3, 35000, 3},  {"LEVEL 26", 6, 11, 6, 35000, 2},  {"LEVEL 27", 5, 12, 6, 35000, 2},
    {"LEVEL 28", 4, 12, 4, 35000, 2},  {"LEVEL 29", 7, 13, 2, 35000, 2},  {"LEVEL 30", 6, 14, 3, 35000, 5},
    {"LEVEL 31", 1, 14, 3, 45000, 3},  {"LEVEL 32", 0, 15, 1, 45000, 2},  {"LEVEL 33", 2, 15, 3, 45000, 2},
    {"LEVEL 34", 3, 15, 4, 45000, 1},  {"LEVEL 35", 6, 15, 5, 45000, 2},  {"LEVEL 36", 5, 15, 6, 45000, 3},
    {"LEVEL 37", 6, 16, 3, 50000, 2},  {"LEVEL 38", 5, 16, 3, 50000, 5},  {"LEVEL 39", 6, 16, 4, 50000, 4},
    {"LEVEL 40", 1, 17, 5, 50000, 5},  {"LEVEL 41", 2, 17, 6, 50000, 4},  {"LEVEL 42", 3, 17, 7, 50000, 4},
    {"LEVEL 43", 4, 18, 5, 50000, 5},  {"LEVEL 44", 5, 18, 6, 50000, 3},  {"LEVEL 45", 6, 18, 7, 50000, 2},
    {"LEVEL 46", 1, 19, 8, 50000, 2},  {"LEVEL 47", 0, 19, 10, 50000, 3}, {"LEVEL 48", 2, 20, 10, 50000, 3},
    {"LEVEL 49", 3, 20, 10, 50000, 7}, {"LEVEL 50", 4, 20, 10, 50000, 5},
};

// Fills a GameData by calling LoadGameData directly, with no engine or scene around it. The caller
// owns the result and must keep the pointer alive while it reads records through a reference to
// it.
std::unique_ptr<GameData> Catalog() {
  auto data = std::make_unique<GameData>();
  data->LoadGameData();
  return data;
}

TEST(GameData, EveryCarRowIsTheTablesRow) {
  std::unique_ptr<GameData> catalog = Catalog();
  const GameData& data = *catalog;
  // The size check is an ASSERT because the loop indexes data.cars by the table's length: with a
  // shorter catalog, going on would read past its end. It also catches a car added to the catalog
  // but not to the table.
  ASSERT_EQ(data.cars.size(), std::size(kCars));
  for (size_t i = 0; i < std::size(kCars); ++i) {
    const CarRow& want = kCars[i];
    const Car& got = *data.cars[i];
    SCOPED_TRACE(want.carName);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.carName, want.carName);
    EXPECT_EQ(got.carPrice, want.carPrice);
    EXPECT_EQ(got.topSpeed, want.topSpeed);
    EXPECT_EQ(got.nitro, want.nitro);
    EXPECT_EQ(got.handling, want.handling);
    EXPECT_EQ(got.brakes, want.brakes);
  }
}

TEST(GameData, EveryAvatarRowIsTheTablesRow) {
  std::unique_ptr<GameData> catalog = Catalog();
  const GameData& data = *catalog;
  ASSERT_EQ(data.avatars.size(), std::size(kAvatarPrices));
  for (size_t i = 0; i < std::size(kAvatarPrices); ++i) {
    // The price table carries no ids, so the position serves as one: avatar 19 must sit at index
    // 19 and cost 75000. Swapping two avatars of the same price, such as 5 and 6 at 8000, is
    // caught by this line alone.
    EXPECT_EQ(data.avatars[i]->id, static_cast<int>(i));
    EXPECT_EQ(data.avatars[i]->avatarPrice, kAvatarPrices[i]) << "avatar " << i;
  }
}

TEST(GameData, EveryLevelRowIsTheTablesRow) {
  std::unique_ptr<GameData> catalog = Catalog();
  const GameData& data = *catalog;
  ASSERT_EQ(data.levels.size(), std::size(kLevels));
  for (size_t i = 0; i < std::size(kLevels); ++i) {
    const LevelRow& want = kLevels[i];
    const Level& got = *data.levels[i];
    // The trace adds the level's title to a failure below, which would otherwise show only two
    // numbers and not which of the fifty rows they belong to.
    SCOPED_TRACE(want.title);
    EXPECT_EQ(got.title, want.title);
    EXPECT_EQ(got.trackNumber, want.trackNumber);
    EXPECT_EQ(got.difficulty, want.difficulty);
    EXPECT_EQ(got.opponentCars, want.opponentCars);
    EXPECT_EQ(got.reward, want.reward);
    EXPECT_EQ(got.totalLaps, want.totalLaps);
  }
}

}  // namespace
}  // namespace kalo
