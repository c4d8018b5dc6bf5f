#include "data/game_data.h"

#include "data/car_catalog.h"

namespace kalo {

engine::Weak<GameData> GameData::instance;

void GameData::OnCreate() {
  // A second object stops here with its lists empty, since the first one already holds the
  // catalog.
  if (!engine::KeepSingleton(*this, instance)) return;
  AddDefaultCars();
  AddDefaultAvatars();
  AddDefaultLevels();
}

CarRef GameData::GetCarById(int id) const {
  for (auto& c : cars)
    if (c->id == id) return c;
  return nullptr;
}

AvatarRef GameData::GetAvatarById(int id) const {
  for (auto& a : avatars)
    if (a->id == id) return a;
  return nullptr;
}

CarRef GameData::CloneCarObject(const Car& c) {
  return std::make_shared<Car>(c.id, c.carName, c.carPrice, c.topSpeed, c.nitro, c.handling, c.brakes);
}

void GameData::AddDefaultCars() {
  for (const CarSpec& c : CarCatalog())
    cars.push_back(std::make_shared<Car>(c.id, c.name, c.price, c.topSpeed, c.nitro, c.handling, c.brakes));
}

namespace {

constexpr int32_t kAvatarPrices[] = {0,     1000,  2000,  5000,  7000,  8000,  8000,  8000,  10000, 12500,
                                     15000, 17500, 20000, 25000, 30000, 35000, 40000, 45000, 50000, 75000};

// The career, first level first. The computer drivers' skill (0..1) is set level by level, since the
// track, the laps, the opponents' cars (the difficulty's pool) and the player's car change from level to
// level: close from the first level, a little under the pace of a player who drives the line, so the
// first races are won by a few seconds rather than alone; then a slow climb through the next twenty,
// and close to the cars' limits after. The levels on Track3 (LEVEL 34, 42, 49) hold back most. Measured
// with the scripted player on bench/career_bench.sh (bench/README.md).
// clang-format off
constexpr LevelSpec kLevels[] = {
    // track, difficulty, opponents, reward, laps, computer skill
    {0, 1, 2, 500, 2, 0.45f},  // LEVEL 1
    {1, 2, 2, 1000, 2, 0.50f},  // LEVEL 2
    {0, 3, 3, 1000, 2, 0.40f},  // LEVEL 3
    {2, 4, 4, 2000, 2, 0.45f},  // LEVEL 4
    {4, 4, 2, 5000, 2, 0.45f},  // LEVEL 5
    {2, 5, 3, 10000, 2, 0.45f},  // LEVEL 6
    {5, 6, 3, 15000, 2, 0.45f},  // LEVEL 7
    {3, 6, 3, 15000, 2, 0.45f},  // LEVEL 8
    {6, 6, 3, 15000, 2, 0.45f},  // LEVEL 9
    {2, 7, 3, 25000, 3, 0.50f},  // LEVEL 10
    {1, 7, 3, 25000, 2, 0.45f},  // LEVEL 11
    {0, 7, 3, 25000, 2, 0.455f},  // LEVEL 12
    {2, 8, 3, 25000, 2, 0.461f},  // LEVEL 13
    {3, 8, 3, 25000, 2, 0.466f},  // LEVEL 14
    {4, 8, 3, 25000, 2, 0.471f},  // LEVEL 15
    {5, 9, 3, 25000, 2, 0.476f},  // LEVEL 16
    {6, 9, 3, 25000, 2, 0.482f},  // LEVEL 17
    {1, 9, 3, 25000, 3, 0.487f},  // LEVEL 18
    {0, 10, 3, 30000, 3, 0.492f},  // LEVEL 19
    {2, 10, 3, 30000, 3, 0.497f},  // LEVEL 20
    {0, 10, 3, 30000, 3, 0.503f},  // LEVEL 21
    {2, 10, 3, 30000, 4, 0.508f},  // LEVEL 22
    {5, 10, 3, 35000, 4, 0.513f},  // LEVEL 23
    {3, 11, 4, 35000, 4, 0.518f},  // LEVEL 24
    {7, 11, 3, 35000, 3, 0.524f},  // LEVEL 25
    {6, 11, 6, 35000, 2, 0.529f},  // LEVEL 26
    {5, 12, 6, 35000, 2, 0.534f},  // LEVEL 27
    {4, 12, 4, 35000, 2, 0.539f},  // LEVEL 28
    {7, 13, 2, 35000, 2, 0.545f},  // LEVEL 29
    {6, 14, 3, 35000, 5, 0.55f},  // LEVEL 30
    {1, 14, 3, 45000, 3, 0.63f},  // LEVEL 31
    {0, 15, 1, 45000, 2, 0.71f},  // LEVEL 32
    {2, 15, 3, 45000, 2, 0.71f},  // LEVEL 33
    {3, 15, 4, 45000, 1, 0.39f},  // LEVEL 34
    {6, 15, 5, 45000, 2, 0.56f},  // LEVEL 35
    {5, 15, 6, 45000, 3, 0.62f},  // LEVEL 36
    {6, 16, 3, 50000, 2, 0.58f},  // LEVEL 37
    {5, 16, 3, 50000, 5, 0.64f},  // LEVEL 38
    {6, 16, 4, 50000, 4, 0.60f},  // LEVEL 39
    {1, 17, 5, 50000, 5, 0.68f},  // LEVEL 40
    {2, 17, 6, 50000, 4, 0.66f},  // LEVEL 41
    {3, 17, 7, 50000, 4, 0.42f},  // LEVEL 42
    {4, 18, 5, 50000, 5, 0.63f},  // LEVEL 43
    {5, 18, 6, 50000, 3, 0.58f},  // LEVEL 44
    {6, 18, 7, 50000, 2, 0.51f},  // LEVEL 45
    {1, 19, 8, 50000, 2, 0.55f},  // LEVEL 46
    {0, 19, 10, 50000, 3, 0.59f},  // LEVEL 47
    {2, 20, 10, 50000, 3, 0.66f},  // LEVEL 48
    {3, 20, 10, 50000, 7, 0.40f},  // LEVEL 49
    {4, 20, 10, 50000, 5, 0.65f},  // LEVEL 50
};
// clang-format on

}  // namespace

std::span<const int32_t> AvatarPrices() { return kAvatarPrices; }

std::span<const LevelSpec> LevelCatalog() { return kLevels; }

void GameData::AddDefaultAvatars() {
  for (size_t id = 0; id < std::size(kAvatarPrices); ++id)
    avatars.push_back(std::make_shared<UserAvatar>(static_cast<int32_t>(id), kAvatarPrices[id]));
}

void GameData::AddDefaultLevels() {
  for (size_t i = 0; i < std::size(kLevels); ++i) {
    const LevelSpec& r = kLevels[i];
    levels.push_back(std::make_shared<Level>(r.trackNumber, "LEVEL " + std::to_string(i + 1), r.difficulty,
                                             r.opponentCars, r.reward, r.totalLaps));
  }
}

void GameData::LoadGameData() {
  AddDefaultCars();
  AddDefaultAvatars();
  AddDefaultLevels();
}

}  // namespace kalo
