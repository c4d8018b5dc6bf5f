// UI_BottomBar: the bar along the bottom of every menu panel: sound switch, links, leaderboard, buy-car,
// back and race buttons. Its race and back buttons drive the way from the main panel into a race.
#pragma once

#include <string>

#include "platform/engine/engine.h"
#include "platform/services/games_service.h"

namespace kalo {

class UI_BottomBar : public engine::Component {
 public:
  /// `games` shows the leaderboard screen; null where the platform has no games service.
  explicit UI_BottomBar(engine::services::GamesService* games) : games_(games) {}

  std::string spriteSoundOn;   ///< picture path
  std::string spriteSoundOff;  ///< picture path
  engine::Weak<engine::Button> buttonSound;
  engine::Weak<engine::Button> buttonRate;
  engine::Weak<engine::Button> buttonLeaderboard;
  engine::Weak<engine::Button> buttonMoreGames;
  engine::Weak<engine::Button> buttonBuyCar;
  engine::Weak<engine::Button> buttonBack;
  engine::Weak<engine::Button> buttonRace;
  engine::Weak<engine::Label> textCarPrice;
  /// The app-store page that oyla, moregames and face open (the game's configuration).
  std::string storePageLink;

  void UpdateButtons();
  void Button_Sound_Clicked();
  void Button_Rate_Clicked();
  void Button_MoreGames_Clicked();
  void oyla();
  void moregames();
  void face();
  void Button_Leaderboard_Clicked();
  void Button_Race_Clicked();
  void Button_Back_Clicked();
  void ShowButtons();
  void HideButtons();
  void ShowRaceButton();
  void HideRaceButton();
  void ShowBuyButton(int price);
  void HideBuyButton();

  /// A link button shows only where the game has a page for it: a button with nothing to open does nothing.
  static bool HasLink(const std::string& link);

 protected:
  void OnStart() override;
  void OnFrame() override;

 private:
  engine::services::GamesService* games_;
  bool shownBlocked_ = false;  ///< the audio's blocked state the sound switch shows
};

/// Shows or hides a button by its object.
void SetShown(const engine::Weak<engine::Button>& button, bool shown);

}  // namespace kalo
