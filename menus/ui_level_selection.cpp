/*
 * Lets the player step through the career's levels and passes an unlocked one on as the race to
 * run. Opening the panel picks a start level the first time only, then fills the panel from
 * currentLevel, as each step does. ShowLevelDetails is where the lock matters: it decides both
 * whether the level is selected and whether the bar offers the race button.
 */
#include "menus/ui_level_selection.h"

#include "data/game.h"
#include "data/game_data.h"
#include "menus/number_format.h"
#include "menus/ui_bottom_bar.h"
#include "menus/ui_car_selection.h"
#include "menus/ui_manager.h"

namespace kalo {

bool UI_LevelSelection::IsUnlocked(engine::SettingsStore& store, int levelIndex) {
  return store.GetInt(GAME::LevelUnlockedKey(levelIndex), 0) == 1;
}

// With 10 levels, winning level 4 opens 5 and losing it stays on 4. A negative lastRaced means no
// race yet, so the stored level is used.
int UI_LevelSelection::StartLevel(int lastRaced, bool won, int storedLevel, int levelCount) {
  if (levelCount <= 0) return 0;
  int level = lastRaced >= 0 ? lastRaced + (won ? 1 : 0) : storedLevel;
  if (lastRaced >= 0 && level >= levelCount) level = lastRaced;  // the career's last level, won
  // An index outside the list falls back to the first level: a stored 12 with 10 levels gives 0.
  return level >= 0 && level < levelCount ? level : 0;
}

void UI_LevelSelection::Open() {
  // Both OnEnable and OnStart come here, so the flag keeps the second call, and later reopenings,
  // from moving the player off the level being browsed.
  if (!placed_) {
    placed_ = true;
    GameData* data = GameData::instance.Get();
    GAME* game = GAME::instance.Get();
    int count = data ? static_cast<int>(data->levels.size()) : 0;
    int stored = engine().settings().GetInt("Kalo_Level", 0);
    currentLevel = game ? StartLevel(game->lastRace.levelID, game->lastRace.won, stored, count) : 0;
  }
  // 1.
  if (auto* bar = BottomBar()) bar->HideButtons();
  // 2.
  ShowLevelDetails();
}

void UI_LevelSelection::ShowLevelDetails() {
  GameData* data = GameData::instance.Get();
  // An empty or absent catalog leaves the panel as it was; past this check the index is valid.
  if (!data || currentLevel < 0 || currentLevel >= static_cast<int>(data->levels.size())) return;
  const Level& L = *data->levels[currentLevel];
  engine::SettingsStore& store = engine().settings();
  UI_BottomBar* bottom = BottomBar();
  // 1.
  if (auto* image = imageTrack.Get()) image->picture = "TrackThumbnails/" + std::to_string(L.trackNumber);
  if (IsUnlocked(store, currentLevel)) {
    // 2.
    if (auto* lock = imageLocked.Get()) lock->SetActive(false);
    // Only an unlocked level is selected. Stepping on to a locked one keeps the earlier selection
    // and takes the race button away.
    if (GAME* game = GAME::instance.Get()) game->SelectRace(currentLevel);
    if (bottom) bottom->ShowRaceButton();
  } else {
    // 3.
    if (auto* lock = imageLocked.Get()) lock->SetActive(true);
    if (bottom) bottom->HideRaceButton();
  }
  // 4.
  if (auto* label = textTitle.Get()) label->text = L.title;
  // 5.
  if (auto* label = textReward.Get()) label->text = FormatN0(L.reward);
  // 6.
  if (auto* bar = imageDifficultyBar.Get()) bar->fillAmount = L.difficulty / 20.0f;
  // 7.
  if (auto* label = textTotalLaps.Get()) label->text = "TOTAL LAPS: " + std::to_string(L.totalLaps);
  // 8.
  if (auto* label = textOpponents.Get()) label->text = "OPPONENTS: " + std::to_string(L.opponentCars);
}

void UI_LevelSelection::NextLevel() {
  GameData* data = GameData::instance.Get();
  // Shares the car browser's ring, so the step after the last level is the first; locked levels
  // are shown, not skipped.
  currentLevel = UI_CarSelection::Step(currentLevel, +1, data ? static_cast<int>(data->levels.size()) : 0);
  ShowLevelDetails();
}

void UI_LevelSelection::PreviousLevel() {
  GameData* data = GameData::instance.Get();
  currentLevel = UI_CarSelection::Step(currentLevel, -1, data ? static_cast<int>(data->levels.size()) : 0);
  ShowLevelDetails();
}

}  // namespace kalo
