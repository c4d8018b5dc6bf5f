#include "data/game.h"

#include <algorithm>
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

// A stored piece as a log line quotes it: cut short, so that a hostile value is not echoed back whole.
std::string Shown(std::string_view piece) {
  constexpr size_t kShown = 24;
  if (piece.size() <= kShown) return std::string(piece);
  return std::string(piece.substr(0, kShown)) + "... (" + std::to_string(piece.size()) + " characters)";
}

// Resolves the stored ids of one owned list (at least two pieces) through the catalog. A piece that is not a
// decimal id, an id the catalog lacks, or an id listed before is skipped with one error line: the owned
// lists hold each catalog record at most once. A list of more ids than the catalog holds is not what the
// game wrote: it is said in one line, its catalog ids are still taken (in one pass, whatever its length),
// and the store keeps a copy of the save before the list is stored again.
template <class Ref, class Lookup>
std::vector<Ref> ResolveList(engine::Engine& e, const char* key, std::string_view text, size_t catalogSize,
                             Lookup lookup) {
  size_t ids = 0;
  for (size_t start = 0; start <= text.size();) {
    size_t comma = std::min(text.find(',', start), text.size());
    ids += comma > start;
    start = comma + 1;
  }
  bool overlong = ids > catalogSize;
  if (overlong) {
    e.log().Error(std::string(key) + " lists " + std::to_string(ids) + " ids in " + std::to_string(text.size()) +
                  " characters, more than the catalog's " + std::to_string(catalogSize) +
                  "; reading only the catalog's ids from it");
    e.settings().KeepBeforeReplacing(key);
  }
  std::vector<Ref> out;
  for (size_t start = 0; start <= text.size();) {
    size_t comma = std::min(text.find(',', start), text.size());
    std::string_view piece = text.substr(start, comma - start);
    start = comma + 1;
    if (piece.empty()) continue;
    int32_t id = 0;
    Ref record = GAME::ParseId(piece, id) ? lookup(id) : nullptr;
    const char* why = !record ? "not an id in the catalog" : Owns(out, record->id) ? "listed twice" : nullptr;
    if (!why) {
      out.push_back(record);
      continue;
    }
    if (!overlong) e.log().Error("Skipping \"" + Shown(piece) + "\" in " + key + ": " + why);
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

void GAME::RetrieveUserData() {
  engine::SettingsStore& store = engine().settings();
  GameData* data = GameData::instance.Get();
  // Whatever the load stores lands as one transaction.
  engine::SettingsBatch load(store);
  // A fresh record.
  user = UserGameData{};
  // Every stored value; an absent key reads as its table fallback.
  std::string carsText = Read(store, keys::kCarsOwned);
  std::string avatarsText = Read(store, keys::kAvatarsOwned);
  user.currentCarId = Read(store, keys::kCar);
  user.currentAvatarId = Read(store, keys::kAvatar);
  user.coins = Read(store, keys::kCoins);
  user.currentLevelId = Read(store, keys::kLevel);
  user.isSoundEnabled = Read(store, keys::kSoundEnabled) > 0;
  if (user.coins < 0) {
    engine().log().Error(std::string(keys::kCoins.name) + " holds " + std::to_string(user.coins) +
                         " coins; the purse starts at 0");
    user.coins = 0;
  }
  // Owned cars.
  // Two pieces or more (a "," in the text); a single id without its "," is not used.
  if (carsText.find(',') != std::string::npos) {
    user.carsOwned = ResolveList<CarRef>(engine(), keys::kCarsOwned.name, carsText, data ? data->cars.size() : 0,
                                         [&](int id) { return data ? data->GetCarById(id) : nullptr; });
  }
  // A list with nothing usable left is treated as no list at all: the player keeps the starter car.
  bool starterCar = user.carsOwned.empty();
  if (starterCar && data)
    if (auto starter = data->GetCarById(0)) user.carsOwned.push_back(starter);
  // The car in use is one the player owns, before anything stores it.
  user.currentCarId = OwnedOrFirst(engine().log(), "car", user.currentCarId, user.carsOwned);
  if (starterCar) SaveCars();
  // Owned avatars.
  if (avatarsText.find(',') != std::string::npos) {
    user.avatarsOwned =
        ResolveList<AvatarRef>(engine(), keys::kAvatarsOwned.name, avatarsText, data ? data->avatars.size() : 0,
                               [&](int id) { return data ? data->GetAvatarById(id) : nullptr; });
  }
  bool starterAvatar = user.avatarsOwned.empty();
  if (starterAvatar && data)
    if (auto starter = data->GetAvatarById(0)) user.avatarsOwned.push_back(starter);
  user.currentAvatarId = OwnedOrFirst(engine().log(), "avatar", user.currentAvatarId, user.avatarsOwned);
  if (starterAvatar) SaveAvatars();
  // The first level is always open, and the stored sound setting takes effect.
  Write(store, keys::kLevelUnlocked, 0, 1);
  UpdateSound(user.isSoundEnabled);
  load.Commit();
}

void GAME::DeletePlayer() {
  engine::SettingsStore& store = engine().settings();
  {
    engine::SettingsBatch wipe(store);
    store.DeleteAll();
    if (!wipe.Commit()) engine().log().Error("DeletePlayer: the wipe was not saved: " + store.notSavingReason());
  }
  {
    // The profile a first start loads, without storing it: its writes are undone with the batch, and the
    // next start stores them itself.
    engine::SettingsBatch fresh(store);
    RetrieveUserData();
  }
  raceSelection.reset();
  lastRace = {};
  coinsChanged.Emit();
}

void GAME::SaveCars() {
  std::string text = IdList(user.carsOwned);
  engine().log().Info("Cars owned by the user are " + text);
  engine::SettingsBatch save(engine().settings());
  Write(engine().settings(), keys::kCarsOwned, text);
  Write(engine().settings(), keys::kCar, user.currentCarId);
  save.Commit();
}

void GAME::SaveAvatars() {
  std::string text = IdList(user.avatarsOwned);
  engine().log().Info("Avatars owned by the user are " + text);
  engine::SettingsBatch save(engine().settings());
  Write(engine().settings(), keys::kAvatarsOwned, text);
  Write(engine().settings(), keys::kAvatar, user.currentAvatarId);
  save.Commit();
  engine().log().Info("Current Avatar id of user is " + std::to_string(user.currentAvatarId));
}

void GAME::SaveUser() {
  Write(engine().settings(), keys::kCoins, user.coins);
  coinsChanged.Emit();
}

void GAME::UpdateSound(bool isSoundEnabled) {
  engine::SettingsStore& store = engine().settings();
  Write(store, keys::kSoundEnabled, isSoundEnabled ? 1 : 0);
  user.isSoundEnabled = Read(store, keys::kSoundEnabled) > 0;
  engine().audio().paused = !user.isSoundEnabled;
}

void GAME::SelectRace(int levelIndex) {
  GameData* data = GameData::instance.Get();
  if (!data || levelIndex < 0 || levelIndex >= static_cast<int>(data->levels.size())) {
    engine().log().Error("SelectRace: level " + std::to_string(levelIndex) + " is not in the catalog");
    return;
  }
  const Level& level = *data->levels[levelIndex];
  raceSelection = RaceSelection{levelIndex, level.trackNumber, level.difficulty, level.totalLaps};
  engine::SettingsStore& s = engine().settings();
  engine::SettingsBatch record(s);
  Write(s, keys::kLevel, levelIndex);
  Write(s, keys::kTrackNumber, level.trackNumber);
  Write(s, keys::kDifficulty, level.difficulty);
  Write(s, keys::kTotalLaps, level.totalLaps);
  record.Commit();
}

GAME::RaceSelection GAME::RaceToSetUp(engine::Engine& e) {
  if (GAME* game = instance.Get(); game && game->raceSelection) return *game->raceSelection;
  engine::SettingsStore& s = e.settings();
  RaceSelection stored;  // an absent key keeps the race's own default
  stored.level = s.GetInt(keys::kLevel.name, stored.level);
  stored.totalLaps = s.GetInt(keys::kTotalLaps.name, stored.totalLaps);
  stored.trackNumber = s.GetInt(keys::kTrackNumber.name, stored.trackNumber);
  stored.difficulty = s.GetInt(keys::kDifficulty.name, stored.difficulty);
  return stored;
}

void GAME::UnlockLevel(int levelID) { Write(engine().settings(), keys::kLevelUnlocked, levelID, 1); }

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
