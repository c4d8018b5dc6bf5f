/*
 * Lets the player step through the cars in the showroom, see their ratings and buy one. The car on
 * show is the garage's myCar: stepping changes currentCar, the garage looks that car up, and
 * UpdateCarDetails fills the panel from the result. UpdateCarDetails also writes to the profile,
 * since showing an owned car makes it the current one. Buying goes through the same method, so a
 * car just bought is selected and saved by the code that serves browsing.
 */
#include "menus/ui_car_selection.h"

#include "data/game.h"
#include "data/game_data.h"
#include "menus/ui_bottom_bar.h"
#include "menus/ui_manager.h"
#include "menus/ui_top_bar.h"
#include "services/admob_req.h"

namespace kalo {

namespace {

// The live advert requester (the first one found) shows its interstitial; without one the panel just opens.
void ShowInterstitialOf(engine::Engine& e) {
  if (AdmobReq* ads = AdmobReq::Find(e)) ads->ShowInterstitial();
}

}  // namespace

// Changes only a to z and leaves digits, spaces and other bytes as they are, whatever the locale.
std::string UpperCase(std::string text) {
  for (char& ch : text)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return text;
}

// Wraps at both ends: with 5 cars, 4 + 1 gives 0 and 0 - 1 gives 4. An empty catalog gives 0. The
// level browser uses it too.
int UI_CarSelection::Step(int position, int delta, int count) {
  if (count <= 0) return 0;
  position += delta;
  if (position >= count) position = 0;
  if (position < 0) position = count - 1;
  return position;
}

void UI_CarSelection::OnEnable() {
  // 1.
  if (auto* bar = BottomBar()) bar->HideButtons();
  // 2.
  if (GAME* game = GAME::instance.Get()) currentCar = game->user.currentCarId;
  // 3.
  UpdateCarDetails();
  // 4.
  if (GI_Garage* garage = GIGarage.Get()) {
    // The showroom changes from its moving camera to its still one while cars are browsed.
    if (auto* cam = garage->cameraMoving3D.Get()) cam->SetActive(false);
    if (auto* cam = garage->cameraStill3D.Get()) cam->SetActive(true);
  }
  // 5.
  ShowInterstitialOf(engine());
}

void UI_CarSelection::OnDisable() {
  if (auto* bar = BottomBar()) bar->HideBuyButton();
}

// Works from the garage's myCar and does nothing until there is one. The buy button is shown only
// while this panel is active, because the bar is shared and would otherwise offer a car on another
// panel.
void UI_CarSelection::UpdateCarDetails() {
  GI_Garage* garage = GIGarage.Get();
  GAME* game = GAME::instance.Get();
  if (!garage || !garage->myCar || !game) return;
  const Car& c = *garage->myCar;
  // 1.
  if (auto* bar = imageBrakes.Get()) bar->fillAmount = RatingFill(c.brakes);
  // A rating of 20 fills a bar, so 15 gives 0.75.
  if (auto* bar = imageTopSpeed.Get()) bar->fillAmount = RatingFill(c.topSpeed);
  if (auto* bar = imageNitro.Get()) bar->fillAmount = RatingFill(c.nitro);
  if (auto* bar = imageHandling.Get()) bar->fillAmount = RatingFill(c.handling);
  // 2.
  if (auto* label = textNameOfCar.Get()) label->text = UpperCase(c.carName);
  UI_BottomBar* bottom = BottomBar();
  if (Owns(game->user.carsOwned, c.id)) {
    // 3.
    if (bottom) bottom->HideBuyButton();
    if (auto* lock = imageLocked.Get()) lock->object().SetActive(false);
    // Browsing past an owned car is already a choice: it is saved as current without a further
    // press. A locked car leaves the saved choice alone.
    game->user.currentCarId = c.id;
    game->SaveCars();
  } else {
    // 4.
    if (bottom && IsActiveAndEnabled()) bottom->ShowBuyButton(c.carPrice);
    if (auto* lock = imageLocked.Get()) lock->object().SetActive(true);
  }
}

void UI_CarSelection::NextCar() {
  GameData* data = GameData::instance.Get();
  currentCar = Step(currentCar, +1, data ? static_cast<int>(data->cars.size()) : 0);
  ShowCurrentCar();
}

void UI_CarSelection::PreviousCar() {
  GameData* data = GameData::instance.Get();
  currentCar = Step(currentCar, -1, data ? static_cast<int>(data->cars.size()) : 0);
  ShowCurrentCar();
}

void UI_CarSelection::ShowCurrentCar() {
  GI_Garage* garage = GIGarage.Get();
  if (!garage) return;
  // The ring position is used as a car id here, so the catalog's ids have to run from 0 to count -
  // 1. ShowCarById also sets myCar, which is why the details are updated after it.
  garage->SetActiveTrue(garage->ShowCarById(currentCar));
  UpdateCarDetails();
}

void UI_CarSelection::Button_Buy_Clicked() {
  GI_Garage* garage = GIGarage.Get();
  GAME* game = GAME::instance.Get();
  if (!garage || !garage->myCar || !game) return;
  // Only the car on show in this panel is for sale.
  if (!IsActiveAndEnabled()) {
    engine().log().Error("The car selection is not open: no car to buy");
    return;
  }
  CarRef c = garage->myCar;
  // A car already owned is not sold twice (the buy button is hidden for it anyway).
  if (Owns(game->user.carsOwned, c->id)) return;
  // 1.
  if (game->user.coins < c->carPrice) {
    engine().log().Info("Not enough cash to unlock this car");
    return;
  }
  // 2.-6. One purchase, one transaction: the price, the car and the current car land together.
  engine::SettingsBatch purchase(engine().settings());
  // The check above keeps the balance from going below zero; a price equal to the balance leaves
  // 0.
  game->user.coins -= c->carPrice;
  // 3.
  engine().log().Info("Unlocking Car " + c->carName);
  // 4.
  game->UnlockCar(*c);
  // 5.
  game->SaveUser();
  // 6.
  UpdateCarDetails();
  // The commit follows UpdateCarDetails because that call saves the current car, which belongs to
  // the same purchase.
  purchase.Commit();
  // 7.
  if (auto* top = TopBar()) top->UpdateUserDetails();
}

}  // namespace kalo
