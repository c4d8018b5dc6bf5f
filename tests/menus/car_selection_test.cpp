/*
 * Walks the car selection with the arrows and the bottom bar's buttons, and checks that panel,
 * garage, profile and settings agree. The car in view and the profile's current car are separate:
 * an owned car becomes current as soon as it is browsed to, a locked one only once bought.
 * Purchases are tested at the exact price, one coin below it, and in the states that reach the
 * disk.
 */
#include "menus/ui_car_selection.h"

#include <gtest/gtest.h>

#include "tests/menus/menu_test_world.h"

namespace kalo::testing {
namespace {

constexpr const char* kPanel = "Canvas/PANEL_CARSELECTION/";

// Starts on the main panel, where the bar's race button leads to the car selection. The same
// button pressed again from there goes on to the levels.
struct CarSelectionWorld : MenuWorld {
  explicit CarSelectionWorld(MenuWorldOptions o = {}) : MenuWorld(std::move(o)) {
    Press(std::string(kBar) + "Button_Race");
  }
  UI_CarSelection& panel() const { return *e.FindComponent<UI_CarSelection>(); }
  // The lock belongs to the panel and the buy button to the bottom bar, so the two are updated in
  // different places and are checked separately.
  bool lockShown() const { return Shown(std::string(kPanel) + "Image_Locked"); }
  bool buyShown() const { return Shown(std::string(kBar) + "Button_BuyCar"); }
  std::string name() const { return At(std::string(kPanel) + "Text_NameOfCar")->GetComponent<engine::Label>()->text; }
  void Next() { Press(std::string(kPanel) + "Button_Next"); }
  void Previous() { Press(std::string(kPanel) + "Button_Previous"); }
  void Buy() { Press(std::string(kBar) + "Button_BuyCar"); }
};

// The current car should be among the listed ids, which are each followed by a comma, as in
// "0,2,".
MenuWorldOptions Save(std::string cars, int current, int coins) {
  return {.save = [=](engine::SettingsStore& s) {
    s.SetString("Kalo_CarsOwned", cars);
    s.SetInt("Kalo_Car", current);
    s.SetInt("Kalo_Coins", coins);
  }};
}

TEST(CarSelection, OpensOnTheCurrentCarUnderTheStillCamera) {
  CarSelectionWorld w(Save("0,2,", 2, 100));
  EXPECT_EQ(w.panel().currentCar, 2);
  EXPECT_EQ(w.name(), "DOMINION");
  EXPECT_FALSE(w.lockShown());
  EXPECT_FALSE(w.buyShown());
  EXPECT_TRUE(w.garage().cameraStill3D->activeSelf());
  EXPECT_FALSE(w.garage().cameraMoving3D->activeSelf());
  // The interstitial is asked for; none has loaded yet.
  EXPECT_EQ(w.log.Count("yüklenmemiş"), 1);
}

TEST(CarSelection, BrowsingWrapsRoundAndOwnedCarsBecomeCurrentAtOnce) {
  const CarSpec& last = CarCatalog().back();
  // Owning the last car of the catalogue lets one step back from car 0 test both the wrap and the
  // change of current car, however many cars there are.
  CarSelectionWorld w(Save("0," + std::to_string(last.id) + ",", 0, 100));
  w.Previous();
  EXPECT_EQ(w.panel().currentCar, last.id);
  EXPECT_EQ(w.name(), UpperCase(last.name));
  EXPECT_EQ(w.game().user.currentCarId, last.id);
  EXPECT_EQ(w.e.settings().GetInt("Kalo_Car", -1), last.id);
  ASSERT_NE(w.garage().currentCarObject, nullptr);
  // The garage names each model by its car's id, which ties the object on show to the panel's
  // choice.
  EXPECT_EQ(w.garage().currentCarObject->name(), std::to_string(last.id));
  EXPECT_EQ(w.garage().currentCarObject->localPosition, GI_Garage::kInView);
  w.Next();
  EXPECT_EQ(w.panel().currentCar, 0);
  w.Next();
  // A locked car in view: lock and price shown, the current car stays.
  EXPECT_EQ(w.panel().currentCar, 1);
  // From here the car in view is 1 while profile and settings stay at 0, so leaving without buying
  // keeps an owned car current.
  EXPECT_TRUE(w.lockShown());
  EXPECT_TRUE(w.buyShown());
  EXPECT_EQ(w.game().user.currentCarId, 0);
  EXPECT_EQ(w.e.settings().GetInt("Kalo_Car", -1), 0);
}

TEST(CarSelection, RatingBarsFillToRatingOverTwenty) {
  CarSelectionWorld w(Save("0,9,", 9, 0));
  auto fill = [&](const char* bar) {
    return w.At(std::string(kPanel) + "Stats/" + bar + "/Back/Fill")->GetComponent<engine::Image>()->fillAmount;
  };
  // A fill is the rating divided by 20, so 0.9 stands for a rating of 18 and 0.7 for 14.
  EXPECT_FLOAT_EQ(fill("TopSpeed"), 0.9f);
  EXPECT_FLOAT_EQ(fill("Nitro"), 0.9f);
  EXPECT_FLOAT_EQ(fill("Handling"), 0.7f);
  EXPECT_FLOAT_EQ(fill("Brakes"), 0.9f);
  EXPECT_FLOAT_EQ(UI_CarSelection::RatingFill(20), 1);
  EXPECT_FLOAT_EQ(UI_CarSelection::RatingFill(0), 0);
}

TEST(CarSelection, BuyingWithExactlyThePriceLeavesNothingAndOwnsTheCar) {
  // Car 1 costs 5,000, so this purse is just enough and ends at 0.
  CarSelectionWorld w(Save("0,", 0, 5000));
  w.Next();
  ASSERT_TRUE(w.buyShown());
  w.Buy();
  EXPECT_EQ(w.game().user.coins, 0);
  EXPECT_EQ(w.e.settings().GetInt("Kalo_Coins", -1), 0);
  EXPECT_EQ(w.e.settings().GetString("Kalo_CarsOwned"), "0,1,");
  EXPECT_EQ(w.e.settings().GetInt("Kalo_Car", -1), 1);
  EXPECT_FALSE(w.buyShown());
  EXPECT_FALSE(w.lockShown());
  EXPECT_EQ(w.top().textCoins->text, "0");
  EXPECT_EQ(w.log.Count("Unlocking Car Onyx"), 1);
}

TEST(CarSelection, APurchaseReachesTheDiskWholeOrNotAtAll) {
  CarSelectionWorld w(Save("0,", 0, 12000));
  w.Next();
  // Drops the states stored during start-up, leaving only those the purchase writes.
  w.saves->durable.clear();
  w.Buy();
  ASSERT_EQ(w.game().user.currentCarId, 1);
  // Whatever moment the game dies at, the disk holds the purse with every owned car paid for.
  ASSERT_FALSE(w.saves->durable.empty());
  // For each stored state, coins plus the prices of the owned cars must make the starting 12,000.
  // After this purchase that is 7,000 + 5,000, with car 0 adding nothing.
  for (auto& state : w.saves->durable) {
    int paid = 0;
    // The list ends in a comma, so splitting "0,1," also yields an empty piece. It has to be
    // skipped, as std::stoi throws on empty text.
    for (auto& piece : GAME::SplitPieces(engine::testing::TextIn(state, "Kalo_CarsOwned")))
      if (!piece.empty()) paid += w.data().GetCarById(std::stoi(piece))->carPrice;
    EXPECT_EQ(engine::testing::IntIn(state, "Kalo_Coins") + paid, 12000);
    EXPECT_TRUE(Owns(w.game().user.carsOwned, engine::testing::IntIn(state, "Kalo_Car"))) << "never a car not paid for";
  }
  // The sums above would also hold for several consistent writes; this check demands a single one.
  EXPECT_EQ(w.saves->durable.size(), 1u) << "one purchase, one transaction";
}

TEST(CarSelection, BuyingWithOneCoinTooFewChangesNothing) {
  // One coin below the price of 5,000: the car stays locked and the buy button stays on offer.
  CarSelectionWorld w(Save("0,", 0, 4999));
  w.Next();
  w.Buy();
  EXPECT_EQ(w.log.Count("Not enough cash to unlock this car"), 1);
  EXPECT_EQ(w.game().user.coins, 4999);
  EXPECT_EQ(w.game().user.carsOwned.size(), 1u);
  EXPECT_EQ(w.e.settings().GetString("Kalo_CarsOwned"), "0,");
  EXPECT_TRUE(w.buyShown());
  EXPECT_TRUE(w.lockShown());
  EXPECT_EQ(w.top().textCoins->text, "4,999");
}

TEST(CarSelection, BackFromLevelsWithALockedCarShowsItButBrowsesFromTheCurrentCar) {
  CarSelectionWorld w(Save("0,", 0, 0));
  w.Next();  // locked car 1 in view
  w.Press(std::string(kBar) + "Button_Race");
  w.Press(std::string(kBar) + "Button_Back");
  // The index and the car shown differ here: the panel counts from the owned car 0 while the name,
  // lock and buy button still belong to locked car 1.
  EXPECT_EQ(w.panel().currentCar, 0);
  EXPECT_EQ(w.name(), "ONYX");
  EXPECT_TRUE(w.buyShown());
  EXPECT_TRUE(w.lockShown());
  // Leaving for the main panel puts the current car back on show under the moving camera.
  w.Press(std::string(kBar) + "Button_Back");
  EXPECT_EQ(w.garage().currentCarObject->name(), "0");
  EXPECT_EQ(w.garage().currentCarObject->localPosition, GI_Garage::kInView);
  EXPECT_EQ(w.At("Garage/carsParent/1")->localPosition, GI_Garage::kOutOfView);
  EXPECT_TRUE(w.garage().cameraMoving3D->activeSelf());
}

}  // namespace
}  // namespace kalo::testing
