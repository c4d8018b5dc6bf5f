#include "menus/ui_result_panels.h"

#include "services/social_manager.h"

#include "data/game.h"
#include "data/game_data.h"
#include "race/race_manager.h"
#include "race/race_ui.h"

namespace kalo {

namespace {

RaceUI* FindRaceUI(engine::Engine& e) {
  engine::Object* o = e.Find("RaceUI");
  return o ? o->GetComponent<RaceUI>() : nullptr;
}

// The catalog level the race was for, or null (with one error line).
LevelRef RaceLevel(engine::Engine& e, RaceManager* manager) {
  GameData* data = GameData::instance.Get();
  if (!manager || !data) {
    e.log().Error("The result panel has no race or no catalog to read");
    return nullptr;
  }
  int id = manager->levelID;
  if (id < 0 || id >= static_cast<int>(data->levels.size())) {
    e.log().Error("The result panel's level " + std::to_string(id) + " is not in the catalog");
    return nullptr;
  }
  return data->levels[id];
}

void PayCoins(engine::Engine& e, int amount) {
  GAME* game = GAME::instance.Get();
  if (!game) {
    e.log().Error("No profile to pay " + std::to_string(amount) + " coins into");
    return;
  }
  game->user.coins = GAME::AddCoins(game->user.coins, amount);
  game->SaveUser();
}

void RequestLeaderboard(engine::Engine& e) {
  if (SocialManager* social = SocialManager::instance.Get()) social->ShowLeaderboard();
}

}  // namespace

// ---- won ----

void UI_WinPanel::OnEnable() {
  raceUI = FindRaceUI(engine());
  UpdateDetails();
  if (buttonLeaderboard) buttonLeaderboard->SetActive(false);
}

void UI_WinPanel::UpdateDetails() {
  RaceManager* manager = raceUI ? raceUI->raceManager.Get() : nullptr;
  // 1.
  LevelRef level = RaceLevel(engine(), manager);
  if (!level) return;
  int levelID = manager->levelID;
  // 2.-5.
  if (textLevelTitle) textLevelTitle->text = level->title;
  if (textReward) textReward->text = std::to_string(level->reward);
  if (textPosition) textPosition->text = "1/" + std::to_string(manager->totalOpponentCars + 1);
  if (textTime) textTime->text = raceUI->textTimer ? raceUI->textTimer->text : std::string();
  // 6.
  if (imageTrack) imageTrack->picture = "TrackThumbnails/" + std::to_string(level->trackNumber);
  // 7.
  int levelCount = static_cast<int>(GameData::instance->levels.size());
  if (buttonNextLevel) buttonNextLevel->SetActive(levelID < levelCount - 1);
  // 8., 9. The unlock and the reward are one transaction.
  engine::SettingsBatch reward(engine().settings());
  if (GAME* game = GAME::instance.Get()) {
    game->UnlockLevel(levelID + 1);
    game->lastRace = {levelID, true};
  }
  PayCoins(engine(), level->reward);
  reward.Commit();
}

void UI_WinPanel::Home() { engine().LoadScene(0); }

void UI_WinPanel::NextLevel() {
  RaceManager* manager = raceUI ? raceUI->raceManager.Get() : nullptr;
  GameData* data = GameData::instance.Get();
  if (!manager || !data) return;
  int next = manager->levelID + 1;
  if (next < 0 || next >= static_cast<int>(data->levels.size())) {
    engine().log().Error("There is no level after level " + std::to_string(manager->levelID));
    return;
  }
  const Level& level = *data->levels[next];
  if (GAME* game = GAME::instance.Get()) game->SelectRace(next);
  engine().LoadScene("Track" + std::to_string(level.trackNumber));
}

void UI_WinPanel::ShowLeaderboard() { RequestLeaderboard(engine()); }
void UI_WinPanel::FacebookShare() { engine().OpenLink(kStorePageLink); }

// ---- lost ----

void UI_LosePanel::OnEnable() {
  raceUI = FindRaceUI(engine());
  UpdateDetails();
  if (buttonLeaderboard) buttonLeaderboard->SetActive(false);
}

void UI_LosePanel::UpdateDetails() {
  RaceManager* manager = raceUI ? raceUI->raceManager.Get() : nullptr;
  LevelRef level = RaceLevel(engine(), manager);
  if (!level) return;
  if (textLevelTitle) textLevelTitle->text = level->title;
  if (textReward) textReward->text = std::to_string(kLostReward);
  if (textPosition)
    textPosition->text =
        std::to_string(manager->myCarEndPosition) + "/" + std::to_string(manager->totalOpponentCars + 1);
  if (textTime) textTime->text = raceUI->textTimer ? raceUI->textTimer->text : std::string();
  if (imageTrack) imageTrack->picture = "TrackThumbnails/" + std::to_string(level->trackNumber);
  if (GAME* game = GAME::instance.Get()) game->lastRace = {manager->levelID, false};
  PayCoins(engine(), kLostReward);
}

void UI_LosePanel::Home() { engine().LoadScene(0); }
void UI_LosePanel::RestartLevel() { engine().LoadScene(engine().sceneIndex()); }
void UI_LosePanel::ShowLeaderboard() { RequestLeaderboard(engine()); }

}  // namespace kalo
