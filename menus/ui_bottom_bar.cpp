/*
 * Handles the presses on the bottom bar and decides which of its buttons are visible. The race and
 * back buttons work through UIManager's panel stack: race leads from car selection to level
 * selection and then loads the track scene, and back retraces the panels. Link buttons depend on
 * the addresses in GameData. The sound picture reflects both the player's setting and whether the
 * audio is blocked, and is redrawn when either changes.
 */
#include "menus/ui_bottom_bar.h"

#include "data/game.h"
#include "data/game_data.h"
#include "data/object_names.h"
#include "menus/number_format.h"
#include "menus/ui_manager.h"
#include "platform/services/games_service.h"
#include "platform/services/links.h"

namespace kalo {

// Switches the button's whole object, so its icon and label go with it. A button that no longer
// exists is skipped.
void SetShown(const engine::Weak<engine::Button>& button, bool shown) {
  if (auto* b = button.Get()) b->object().SetActive(shown);
}

namespace {

std::string RateLink() {
  GameData* data = GameData::instance.Get();
  return data ? data->rateLink : std::string();
}

std::string MoreGamesLink() {
  GameData* data = GameData::instance.Get();
  return data ? data->moreGamesLink : std::string();
}

}  // namespace

bool UI_BottomBar::HasLink(const std::string& link) { return engine::IsWebAddress(link); }

void UI_BottomBar::OnStart() {
  UpdateButtons();
  // The leaderboard button stays hidden until ShowButtons brings it up.
  SetShown(buttonLeaderboard, false);
  // The scene's designers show both link buttons; one without a page goes.
  if (!HasLink(RateLink())) SetShown(buttonRate, false);
  if (!HasLink(MoreGamesLink())) SetShown(buttonMoreGames, false);
}

void UI_BottomBar::UpdateButtons() {
  GAME* game = GAME::instance.Get();
  auto* button = buttonSound.Get();
  if (!game || !button) return;
  // The picture is the button's icon where it has one, else the button's own image.
  engine::Object* icon = button->object().FindChild(names::kIcon);
  auto* image = icon ? icon->GetComponent<engine::Image>() : button->object().GetComponent<engine::Image>();
  // The state drawn is remembered so that OnFrame can tell when it is out of date. The early
  // return above skips this, so a pending change is tried again on the next frame.
  shownBlocked_ = engine().audio().blocked;
  // Sound on but audio blocked still shows the off picture; the player's setting itself is not
  // touched.
  if (image) image->picture = game->user.isSoundEnabled && !shownBlocked_ ? spriteSoundOn : spriteSoundOff;
}

void UI_BottomBar::OnFrame() {
  if (engine().audio().blocked != shownBlocked_) UpdateButtons();
}

void UI_BottomBar::Button_Sound_Clicked() {
  GAME* game = GAME::instance.Get();
  if (!game) return;
  // The setting changes first because UpdateButtons picks the picture from it.
  game->UpdateSound(!game->user.isSoundEnabled);
  UpdateButtons();
}

void UI_BottomBar::Button_Rate_Clicked() { engine().OpenLink(RateLink()); }

void UI_BottomBar::Button_MoreGames_Clicked() { engine().OpenLink(MoreGamesLink()); }

void UI_BottomBar::oyla() { engine().OpenLink(storePageLink); }
void UI_BottomBar::moregames() { engine().OpenLink(storePageLink); }
void UI_BottomBar::face() { engine().OpenLink(storePageLink); }

void UI_BottomBar::Button_Leaderboard_Clicked() {
  if (games_)
    games_->ShowLeaderboardUI();
  else
    engine().log().Error("No games service to show the leaderboard");
}

// Any panel other than the two selection panels leads to car selection. Panels open here as full
// panels, not popups, so the one left is hidden but stays on the stack for the back button.
void UI_BottomBar::Button_Race_Clicked() {
  UIManager* ui = UIManager::instance.Get();
  if (!ui) return;
  PANELNAME current = ui->GetCurrentPanel();
  if (current != PANELNAME::PANEL_LEVELSELECTION) {
    ui->OpenPanel(
        current == PANELNAME::PANEL_CARSELECTION ? PANELNAME::PANEL_LEVELSELECTION : PANELNAME::PANEL_CARSELECTION,
        false);
    return;
  }
  // The track comes from the stored race selection, not from anything this bar holds.
  int track = GAME::RaceToSetUp(engine()).trackNumber;
  engine().LoadScene(names::TrackSceneName(track));
}

void UI_BottomBar::Button_Back_Clicked() {
  UIManager* ui = UIManager::instance.Get();
  if (!ui) return;
  ui->BackButtonClicked();
  // Read after the step back, so this is the panel now showing, not the one just left.
  PANELNAME current = ui->GetCurrentPanel();
  if (current == PANELNAME::PANEL_MAIN) {
    ShowButtons();
    HideBuyButton();
  }
  // Car selection needs the race button to go on to the levels, whatever state the panel just left
  // had put it in.
  if (current == PANELNAME::PANEL_CARSELECTION) ShowRaceButton();
}

// The main panel's set of buttons. Neither this nor HideButtons touches the race and buy buttons,
// which have their own methods.
void UI_BottomBar::ShowButtons() {
  SetShown(buttonMoreGames, HasLink(MoreGamesLink()));
  SetShown(buttonLeaderboard, true);
  SetShown(buttonRate, HasLink(RateLink()));
  SetShown(buttonSound, true);
  SetShown(buttonBack, false);
}

// The set for the panels further in: back replaces the leaderboard and more-games buttons, while
// sound and an available rate link stay.
void UI_BottomBar::HideButtons() {
  SetShown(buttonMoreGames, false);
  SetShown(buttonLeaderboard, false);
  SetShown(buttonRate, HasLink(RateLink()));
  SetShown(buttonBack, true);
  SetShown(buttonSound, true);
}

void UI_BottomBar::ShowRaceButton() { SetShown(buttonRace, true); }
void UI_BottomBar::HideRaceButton() { SetShown(buttonRace, false); }

void UI_BottomBar::ShowBuyButton(int price) {
  SetShown(buttonBuyCar, true);
  // The price is grouped for display, so 12500 reads "12,500".
  if (auto* label = textCarPrice.Get()) label->text = FormatN0(price);
}

void UI_BottomBar::HideBuyButton() { SetShown(buttonBuyCar, false); }

}  // namespace kalo
