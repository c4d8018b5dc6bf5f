/*
 * Shows a finished race's result and settles it in the player's profile. Enabling a panel runs its
 * own UpdateDetails, which looks the level up in the catalog, fills the labels and then pays the
 * coins; a win also unlocks the following level. Each further enabling pays again, so a panel
 * should be enabled once per race.
 */
#include "menus/ui_result_panels.h"

#include "menus/number_format.h"

#include "services/social_manager.h"

#include "data/game.h"
#include "data/game_data.h"
#include "data/object_names.h"

namespace kalo {

namespace {

// The catalog level a result is for, or null (with one error line).
LevelRef ResultLevel(engine::Engine& e, const RaceResult& result) {
  GameData* data = GameData::instance.Get();
  if (!data) {
    e.log().Error("The result panel has no catalog to read");
    return nullptr;
  }
  // IDs are indexes from 0: with 10 levels, 0 to 9 pass and 10 is refused.
  if (result.levelID < 0 || result.levelID >= static_cast<int>(data->levels.size())) {
    e.log().Error("The result panel's level " + std::to_string(result.levelID) + " is not in the catalog");
    return nullptr;
  }
  return data->levels[result.levelID];
}

// Without a profile the amount is only logged and nothing is saved.
void PayCoins(engine::Engine& e, int amount) {
  GAME* game = GAME::instance.Get();
  if (!game) {
    e.log().Error("No profile to pay " + std::to_string(amount) + " coins into");
    return;
  }
  game->user.coins = GAME::AddCoins(game->user.coins, amount);
  game->SaveUser();
}

// The labels both panels fill the same way.
void ShowRace(UI_ResultPanel& panel, const Level& level, int reward) {
  const RaceResult& r = panel.result;
  if (panel.textLevelTitle) panel.textLevelTitle->text = level.title;
  // Coins read the same everywhere: "2,000", as the top bar and the shop write them.
  if (panel.textReward) panel.textReward->text = FormatN0(reward);
  if (panel.textPosition) panel.textPosition->text = std::to_string(r.position) + "/" + std::to_string(r.carCount);
  if (panel.textTime) panel.textTime->text = r.time;
  if (panel.imageTrack) panel.imageTrack->picture = "TrackThumbnails/" + std::to_string(level.trackNumber);
}

}  // namespace

void UI_ResultPanel::OnEnable() {
  UpdateDetails();
  if (buttonLeaderboard) buttonLeaderboard->SetActive(false);
}

void UI_ResultPanel::Home() { engine().LoadScene(0); }

void UI_ResultPanel::ShowLeaderboard() {
  if (SocialManager* social = SocialManager::instance.Get()) social->ShowLeaderboard();
}

// ---- won ----

void UI_WinPanel::UpdateDetails() {
  LevelRef level = ResultLevel(engine(), result);
  // With no level nothing is shown, unlocked or paid. A level in hand also proves that the catalog
  // exists, which the count below relies on.
  if (!level) return;
  ShowRace(*this, *level, level->reward);
  // The last level of the career has no next one.
  int levelCount = static_cast<int>(GameData::instance->levels.size());
  // With 10 levels the button shows for IDs 0 to 8 and hides for 9.
  if (buttonNextLevel) buttonNextLevel->SetActive(result.levelID < levelCount - 1);
  // The unlock and the reward are one transaction.
  engine::SettingsBatch reward(engine().settings());
  if (GAME* game = GAME::instance.Get()) {
    game->UnlockLevel(result.levelID + 1);
    game->lastRace = GAME::AfterRace(game->lastRace, result.levelID, true);
  }
  // PayCoins saves the profile, so it must run before Commit for the coins to land in the same
  // transaction as the unlock.
  PayCoins(engine(), level->reward);
  reward.Commit();
}

void UI_WinPanel::NextLevel() {
  GameData* data = GameData::instance.Get();
  if (!data) return;
  int next = result.levelID + 1;
  // Level 0 follows no other level, so a next of 0 (from a levelID of -1) is refused like one past
  // the end.
  if (next <= 0 || next >= static_cast<int>(data->levels.size())) {
    engine().log().Error("There is no level after level " + std::to_string(result.levelID));
    return;
  }
  const Level& level = *data->levels[next];
  // The scene's name tells only the track, so the profile is given the chosen level before the
  // scene loads.
  if (GAME* game = GAME::instance.Get()) game->SelectRace(next);
  engine().LoadScene(names::TrackSceneName(level.trackNumber));
}

void UI_WinPanel::FacebookShare() { engine().OpenLink(kStorePageLink); }

// ---- lost ----

void UI_LosePanel::UpdateDetails() {
  LevelRef level = ResultLevel(engine(), result);
  if (!level) return;
  ShowRace(*this, *level, kLostReward);
  if (GAME* game = GAME::instance.Get()) game->lastRace = GAME::AfterRace(game->lastRace, result.levelID, false);
  PayCoins(engine(), kLostReward);
}

// Reloads the running scene; the race selected in the profile stays as it is.
void UI_LosePanel::RestartLevel() { engine().LoadScene(engine().sceneIndex()); }

}  // namespace kalo
