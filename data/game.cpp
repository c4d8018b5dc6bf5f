/*
 * Loads the player's profile from the settings store, replaces values it cannot use, and writes
 * changes back. The load starts in OnEnable and takes each owned list through SplitPieces, ParseId
 * and a GameData lookup, so the lists in memory hold catalog records while the stored texts hold
 * ids. The GameData catalog therefore has to be filled before the load runs. The save methods
 * write what `user` holds at that moment, so callers change it first. A chosen race is kept both
 * in memory and in the store, and RaceToSetUp prefers the one in memory.
 */
#include "data/game.h"

#include <limits>

#include "data/game_data.h"

namespace kalo {

engine::Weak<GAME> GAME::instance;

void GAME::OnCreate() { engine::KeepSingleton(*this, instance); }

void GAME::OnEnable() {
  // The surviving object loads the profile once, at start-up; a copy from a reloaded menu scene is
  // destroyed before it is ever enabled.
  if (loaded_) return;
  // Set before the load, so that disabling and enabling the object again does not overwrite the
  // profile in memory with the stored one.
  loaded_ = true;
  RetrieveUserData();
}

// A text with n commas gives n + 1 pieces: "0,3," becomes "0", "3" and "". RetrieveUserData relies
// on that count to tell a stored list from an empty text.
std::vector<std::string> GAME::SplitPieces(std::string_view text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

bool GAME::ParseId(std::string_view piece, int32_t& id) {
  // Ten digits are enough for the largest 32-bit id, 2147483647, and keep the 64-bit sum below
  // from overflowing.
  if (piece.empty() || piece.size() > 10) return false;
  int64_t v = 0;
  for (char ch : piece) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + (ch - '0');
  }
  // Ten digits can still be too large: 2147483648 is refused here. `id` is written only on
  // success, so a failed parse leaves the caller's value alone.
  if (v > std::numeric_limits<int32_t>::max()) return false;
  id = static_cast<int32_t>(v);
  return true;
}

int32_t GAME::AddCoins(int32_t coins, int64_t amount) {
  // Adding in 64 bits lets the sum pass the 32-bit limits before it is held to them: 2147483000 +
  // 1000 gives 2147483647 instead of wrapping to a negative purse.
  int64_t sum = static_cast<int64_t>(coins) + amount;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

namespace {

// Resolves the stored ids of one owned list through the catalog. A piece that is not a decimal id, an id
// the catalog lacks, or an id listed before is skipped with one error line: the owned lists hold each
// catalog record at most once.
template <class Ref, class Lookup>
std::vector<Ref> ResolveList(engine::Log& log, const char* key, const std::vector<std::string>& pieces, Lookup lookup) {
  std::vector<Ref> out;
  for (auto& piece : pieces) {
    // The comma after the last id leaves an empty piece at the end of a well-formed list, so this
    // is passed over without an error line.
    if (piece.empty()) continue;
    int32_t id = 0;
    // The lookup runs only for a piece that parsed; a failed parse and an unknown id both end as
    // null and share one error line.
    Ref record = GAME::ParseId(piece, id) ? lookup(id) : nullptr;
    if (!record) {
      log.Error(std::string("Skipping \"") + piece + "\" in " + key + ": not an id in the catalog");
      continue;
    }
    if (Owns(out, record->id)) {
      log.Error(std::string("Skipping \"") + piece + "\" in " + key + ": listed twice");
      continue;
    }
    out.push_back(record);
  }
  return out;
}

// The id in use when it is owned; otherwise the first owned one, with one error line (the race never gets a
// car the player has not paid for).
template <class Ref>
int32_t OwnedOrFirst(engine::Log& log, const char* what, int32_t id, const std::vector<Ref>& owned) {
  // An empty list has no first record to fall back on, so the id is returned as it came. That
  // happens when there is no catalog to take a starter from.
  if (owned.empty() || Owns(owned, id)) return id;
  log.Error(std::string("The stored ") + what + " " + std::to_string(id) + " is not owned; using " + what + " " +
            std::to_string(owned.front()->id));
  return owned.front()->id;
}

}  // namespace

// The order matters: each list is resolved first, then the id in use is checked against it, and
// only then may the list be saved, because SaveCars and SaveAvatars store both together.
void GAME::RetrieveUserData() {
  engine::SettingsStore& store = engine().settings();
  GameData* data = GameData::instance.Get();
  // Whatever the load stores lands as one transaction.
  engine::SettingsBatch load(store);
  // 1. A fresh record.
  user = UserGameData{};
  // 2.
  std::string carsText = store.GetString("Kalo_CarsOwned", "");
  std::string avatarsText = store.GetString("Kalo_AvatarsOwned", "");
  // 3.
  user.currentCarId = store.GetInt("Kalo_Car", 0);
  user.currentAvatarId = store.GetInt("Kalo_Avatar", 0);
  user.coins = store.GetInt("Kalo_Coins", 2500);
  user.currentLevelId = store.GetInt("Kalo_Level", 0);
  user.isSoundEnabled = store.GetInt("Kalo_SoundEnabled", 1) > 0;
  if (user.coins < 0) {
    engine().log().Error("Kalo_Coins holds " + std::to_string(user.coins) + " coins; the purse starts at 0");
    user.coins = 0;
  }
  // 4. Owned cars.
  auto carPieces = SplitPieces(carsText);
  // A stored list ends in a comma, so even one id gives two pieces. A text without a comma, such
  // as "" or "3", counts as no list and leads to the starter car.
  if (carPieces.size() >= 2) {
    user.carsOwned = ResolveList<CarRef>(engine().log(), "Kalo_CarsOwned", carPieces,
                                         [&](int id) { return data ? data->GetCarById(id) : nullptr; });
  }
  // A list with nothing usable left is treated as no list at all: the player keeps the starter car.
  bool starterCar = user.carsOwned.empty();
  if (starterCar && data)
    if (auto starter = data->GetCarById(0)) user.carsOwned.push_back(starter);
  // The car in use is one the player owns, before anything stores it.
  user.currentCarId = OwnedOrFirst(engine().log(), "car", user.currentCarId, user.carsOwned);
  // Only a profile that fell back to the starter is written here. When some pieces were skipped
  // but others remained, the stored text stays as it is until the next SaveCars.
  if (starterCar) SaveCars();
  // 5. Owned avatars.
  auto avatarPieces = SplitPieces(avatarsText);
  if (avatarPieces.size() >= 2) {
    user.avatarsOwned = ResolveList<AvatarRef>(engine().log(), "Kalo_AvatarsOwned", avatarPieces,
                                               [&](int id) { return data ? data->GetAvatarById(id) : nullptr; });
  }
  // Avatars follow the same rules as cars, with avatar 0 as the starter.
  bool starterAvatar = user.avatarsOwned.empty();
  if (starterAvatar && data)
    if (auto starter = data->GetAvatarById(0)) user.avatarsOwned.push_back(starter);
  user.currentAvatarId = OwnedOrFirst(engine().log(), "avatar", user.currentAvatarId, user.avatarsOwned);
  if (starterAvatar) SaveAvatars();
  // 6.
  store.SetInt(LevelUnlockedKey(0), 1);
  // 7.
  UpdateSound(user.isSoundEnabled);
  load.Commit();
}

void GAME::SaveCars() {
  std::string text = IdList(user.carsOwned);
  engine().log().Info("Cars owned by the user are " + text);
  engine::SettingsBatch save(engine().settings());
  engine().settings().SetString("Kalo_CarsOwned", text);
  engine().settings().SetInt("Kalo_Car", user.currentCarId);
  save.Commit();
}

void GAME::SaveAvatars() {
  std::string text = IdList(user.avatarsOwned);
  engine().log().Info("Avatars owned by the user are " + text);
  engine::SettingsBatch save(engine().settings());
  engine().settings().SetString("Kalo_AvatarsOwned", text);
  engine().settings().SetInt("Kalo_Avatar", user.currentAvatarId);
  save.Commit();
  engine().log().Info("Current Avatar id of user is " + std::to_string(user.currentAvatarId));
}

void GAME::SaveUser() { engine().settings().SetInt("Kalo_Coins", user.coins); }

void GAME::UpdateSound(bool isSoundEnabled) {
  engine::SettingsStore& store = engine().settings();
  store.SetInt("Kalo_SoundEnabled", isSoundEnabled ? 1 : 0);
  // Reading the value back makes the profile and the audio follow what the store reports after the
  // write, not the argument.
  user.isSoundEnabled = store.GetInt("Kalo_SoundEnabled", 1) > 0;
  engine().audio().paused = !user.isSoundEnabled;
}

void GAME::SelectRace(int levelIndex) {
  GameData* data = GameData::instance.Get();
  // The level number is a position in the catalog's list. A bad one leaves both the earlier
  // selection and the stored keys untouched.
  if (!data || levelIndex < 0 || levelIndex >= static_cast<int>(data->levels.size())) {
    engine().log().Error("SelectRace: level " + std::to_string(levelIndex) + " is not in the catalog");
    return;
  }
  const Level& level = *data->levels[levelIndex];
  raceSelection = RaceSelection{levelIndex, level.trackNumber, level.difficulty, level.totalLaps};
  engine::SettingsStore& s = engine().settings();
  engine::SettingsBatch record(s);
  s.SetInt("Kalo_Level", levelIndex);
  s.SetInt("Kalo_TrackNumber", level.trackNumber);
  s.SetInt("Kalo_Difficulty", level.difficulty);
  s.SetInt("Kalo_TotalLaps", level.totalLaps);
  record.Commit();
}

GAME::RaceSelection GAME::RaceToSetUp(engine::Engine& e) {
  // Works without a GAME object too, which is why it is static and takes the engine: with no live
  // instance, or no race chosen in this run, the stored keys decide.
  if (GAME* game = instance.Get(); game && game->raceSelection) return *game->raceSelection;
  engine::SettingsStore& s = e.settings();
  RaceSelection stored;
  stored.level = s.GetInt("Kalo_Level", 2);
  stored.totalLaps = s.GetInt("Kalo_TotalLaps", 2);
  stored.trackNumber = s.GetInt("Kalo_TrackNumber", 0);
  stored.difficulty = s.GetInt("Kalo_Difficulty", 0);
  return stored;
}

void GAME::UnlockLevel(int levelID) { engine().settings().SetInt(LevelUnlockedKey(levelID), 1); }

void GAME::UnlockCar(const Car& thisCar) {
  GameData* data = GameData::instance.Get();
  // The id is looked up again so that the owned list holds the catalog's own record, not the
  // object passed in, which may be a clone.
  CarRef record = data ? data->GetCarById(thisCar.id) : nullptr;
  if (!record) {
    engine().log().Error("UnlockCar: car " + std::to_string(thisCar.id) + " is not in the catalog");
    return;
  }
  user.carsOwned.push_back(record);
  // Stores the list and the car in use. The purse and the choice of car are not changed here; both
  // are left to the caller.
  SaveCars();
}

void GAME::UnlockAvatar(const UserAvatar& thisAvatar) {
  GameData* data = GameData::instance.Get();
  AvatarRef record = data ? data->GetAvatarById(thisAvatar.id) : nullptr;
  if (!record) {
    engine().log().Error("UnlockAvatar: avatar " + std::to_string(thisAvatar.id) + " is not in the catalog");
    return;
  }
  user.avatarsOwned.push_back(record);
  SaveAvatars();
}

}  // namespace kalo
