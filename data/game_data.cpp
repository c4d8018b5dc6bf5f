#include "data/game_data.h"

#include "data/car_catalog.h"

namespace kalo {

engine::Weak<GameData> GameData::instance;

void GameData::OnCreate() {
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

void GameData::AddDefaultAvatars() {
  static constexpr int kPrices[20] = {0,     1000,  2000,  5000,  7000,  8000,  8000,  8000,  10000, 12500,
                                      15000, 17500, 20000, 25000, 30000, 35000, 40000, 45000, 50000, 75000};
  for (int id = 0; id < 20; ++id) avatars.push_back(std::make_shared<UserAvatar>(id, kPrices[id]));
}

void GameData::AddDefaultLevels() {
  struct Row {
    int trackNumber, difficulty, opponentCars, reward, totalLaps;
  };
  static constexpr Row kLevels[kLevelCount] = {
      {0, 1, 2, 500, 2},    {1, 2, 2, 1000, 2},    {0, 3, 3, 1000, 2},    {2, 4, 4, 2000, 2},    {4, 4, 2, 5000, 2},
      {2, 5, 3, 10000, 2},  {5, 6, 3, 15000, 2},   {3, 6, 3, 15000, 2},   {6, 6, 3, 15000, 2},   {2, 7, 3, 25000, 3},
      {1, 7, 3, 25000, 2},  {0, 7, 3, 25000, 2},   {2, 8, 3, 25000, 2},   {3, 8, 3, 25000, 2},   {4, 8, 3, 25000, 2},
      {5, 9, 3, 25000, 2},  {6, 9, 3, 25000, 2},   {1, 9, 3, 25000, 3},   {0, 10, 3, 30000, 3},  {2, 10, 3, 30000, 3},
      {0, 10, 3, 30000, 3}, {2, 10, 3, 30000, 4},  {5, 10, 3, 35000, 4},  {3, 11, 4, 35000, 4},  {7, 11, 3, 35000, 3},
      {6, 11, 6, 35000, 2}, {5, 12, 6, 35000, 2},  {4, 12, 4, 35000, 2},  {7, 13, 2, 35000, 2},  {6, 14, 3, 35000, 5},
      {1, 14, 3, 45000, 3}, {0, 15, 1, 45000, 2},  {2, 15, 3, 45000, 2},  {3, 15, 4, 45000, 1},  {6, 15, 5, 45000, 2},
      {5, 15, 6, 45000, 3}, {6, 16, 3, 50000, 2},  {5, 16, 3, 50000, 5},  {6, 16, 4, 50000, 4},  {1, 17, 5, 50000, 5},
      {2, 17, 6, 50000, 4}, {3, 17, 7, 50000, 4},  {4, 18, 5, 50000, 5},  {5, 18, 6, 50000, 3},  {6, 18, 7, 50000, 2},
      {1, 19, 8, 50000, 2}, {0, 19, 10, 50000, 3}, {2, 20, 10, 50000, 3}, {3, 20, 10, 50000, 7}, {4, 20, 10, 50000, 5},
  };
  for (int i = 0; i < kLevelCount; ++i) {
    const Row& r = kLevels[i];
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
