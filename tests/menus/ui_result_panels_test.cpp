/*
 * Runs races in a RaceTestWorld and checks what the win and lose panels show, pay, unlock and
 * store. The usual path is Select, StartRace, FinishInPlace, then reading the panel through Win or
 * Lose. Coins are compared with a balance taken after the start, so the tests do not depend on how
 * much the player begins with. The last test needs no world: it hands made-up cars and times to
 * RaceUI's text helpers.
 */
#include "menus/ui_result_panels.h"

#include "data/object_names.h"
#include "menus/ui_car_selection.h"
#include "platform/services/games_service.h"
#include "services/social_manager.h"

#include <gtest/gtest.h>

#include "../race/race_test_world.h"

namespace kalo::testing {
namespace {

// Finishes the race for the player in the given place (the cars before it finish first).
void FinishInPlace(RaceTestWorld& w, int place) {
  RaceManager& m = w.manager();
  int done = 0;
  // Walks a copy of raceCars, so a RaceComplete that changes the list cannot upset the loop.
  for (auto& c : std::vector<CarRef>(m.raceCars)) {
    // For place 3 two opponents complete before the player; for place 1 the loop stops at once. A
    // place beyond the field just runs out of cars and the player comes last.
    if (done == place - 1) break;
    if (c->carType == Car::UserType::PLAYER) continue;
    m.RaceComplete(c);
    ++done;
  }
  m.RaceComplete(m.myCar);
}

// Looks the panel up on every call, so a test that restarts the race should call this again
// instead of keeping the old reference.
UI_WinPanel& Win(RaceTestWorld& w) { return *w.ui().wonPanel->GetComponent<UI_WinPanel>(); }
UI_LosePanel& Lose(RaceTestWorld& w) { return *w.ui().lostPanel->GetComponent<UI_LosePanel>(); }

TEST(WinPanel, PaysTheRewardUnlocksTheNextLevelAndShowsTheRace) {
  RaceTestWorld w;
  w.Select(3);  // "LEVEL 4": reward 2000, four opponents, track 2
  w.StartRace();
  // The extra tenth keeps the timer clear of the 75 s boundary, so small errors in the summed
  // frame times cannot leave the label at 01:14.
  w.RunSeconds(4 + 75.1);  // the clock starts when the lights go green, 4 s in
  int coins = w.game().user.coins;
  FinishInPlace(w, 1);
  UI_WinPanel& p = Win(w);
  EXPECT_EQ(p.textLevelTitle->text, "LEVEL 4");
  EXPECT_EQ(p.textReward->text, "2,000") << "coins in the menus' one format";
  EXPECT_EQ(p.textPosition->text, "1/5");
  EXPECT_EQ(p.textTime->text, w.ui().textTimer->text);
  EXPECT_EQ(p.textTime->text, "01:15");
  EXPECT_EQ(p.imageTrack->picture, "TrackThumbnails/2");
  EXPECT_TRUE(p.buttonNextLevel->activeSelf());
  EXPECT_FALSE(p.buttonLeaderboard->activeSelf());
  EXPECT_EQ(w.game().user.coins, coins + 2000);
  EXPECT_EQ(w.e.settings().GetInt("Kalo_Coins"), coins + 2000);
  // The key counts levels from zero while the title counts from one: winning index 3, "LEVEL 4",
  // unlocks index 4.
  EXPECT_EQ(w.e.settings().GetInt("isLevel4Unlocked"), 1);
}

TEST(WinPanel, TheRewardAndTheUnlockReachTheDiskTogether) {
  RaceTestWorld w;
  w.Select(3);
  w.StartRace();
  int coins = w.game().user.coins;
  // Emptied after the start, so only what the finish itself writes is counted.
  w.saves->durable.clear();
  FinishInPlace(w, 1);
  ASSERT_EQ(w.saves->durable.size(), 1u) << "one reward, one transaction";
  EXPECT_EQ(engine::testing::IntIn(w.saves->durable[0], "isLevel4Unlocked"), 1);
  EXPECT_EQ(engine::testing::IntIn(w.saves->durable[0], "Kalo_Coins"), coins + 2000);
}

TEST(WinPanel, TheRaceIsTheOneChosenInThisRunWhateverTheStoreHolds) {
  RaceTestWorld w;
  w.Select(6);
  w.StartRace();
  FinishInPlace(w, 1);
  Win(w).NextLevel();
  // A store that could not record the choice still holds an older one.
  w.e.settings().SetInt("Kalo_Level", 4);
  w.e.settings().SetInt("Kalo_TrackNumber", 3);
  // The store is overwritten after NextLevel but before this frame loads the scene, so a manager
  // that trusted the store would come up with level 4 instead of 7.
  w.backend.Frame();
  EXPECT_EQ(w.manager().levelID, 7);
  EXPECT_EQ(w.manager().trackNumber, w.data().levels[7]->trackNumber);
}

TEST(WinPanel, LastLevelHidesNextLevel) {
  RaceTestWorld w;
  w.Select(49);
  w.StartRace();
  int coins = w.game().user.coins;
  FinishInPlace(w, 1);
  EXPECT_FALSE(Win(w).buttonNextLevel->activeSelf());
  EXPECT_EQ(w.game().user.coins, coins + 50000);
}

TEST(WinPanel, NextLevelStoresTheSelectionAndLoadsItsTrack) {
  RaceTestWorld w;
  w.Select(6);
  w.StartRace();
  FinishInPlace(w, 1);
  Win(w).NextLevel();
  const Level& next = *w.data().levels[7];
  EXPECT_EQ(w.e.settings().GetInt("Kalo_Level"), 7);
  EXPECT_EQ(w.e.settings().GetInt("Kalo_TrackNumber"), next.trackNumber);
  EXPECT_EQ(w.e.settings().GetInt("Kalo_Difficulty"), next.difficulty);
  EXPECT_EQ(w.e.settings().GetInt("Kalo_TotalLaps"), next.totalLaps);
  // The stored selection is checked before this frame and the scene name after it, so NextLevel
  // must write its choice without waiting for the load.
  w.backend.Frame();
  EXPECT_EQ(w.e.sceneName(), kalo::names::TrackSceneName(next.trackNumber));
}

TEST(WinPanel, CoinsSaturateInsteadOfWrapping) {
  RaceTestWorld w;
  w.Select(49);
  w.StartRace();
  // This is 647 below the int maximum, so adding the 50000 reward would pass it by 49353. Signed
  // overflow is undefined in C++, so the sum has to be capped before it happens.
  w.game().user.coins = 2147483000;
  FinishInPlace(w, 1);
  EXPECT_EQ(w.game().user.coins, 2147483647);
}

TEST(LosePanel, SecondOfSixPaysFiftyAndRestartPaysAgain) {
  RaceTestWorld w;
  w.Select(25);  // "LEVEL 26": six opponents
  w.StartRace();
  int coins = w.game().user.coins;
  FinishInPlace(w, 2);
  UI_LosePanel& p = Lose(w);
  EXPECT_EQ(p.textPosition->text, "2/7");
  EXPECT_EQ(p.textReward->text, "50");
  EXPECT_EQ(w.game().user.coins, coins + 50);
  EXPECT_EQ(w.e.settings().GetInt("isLevel26Unlocked", 0), 0) << "no level is unlocked";

  // The reference p is not used past this point; the second result is read through a new Lose(w)
  // call.
  p.RestartLevel();
  w.backend.Frame();
  w.backend.Frame();
  EXPECT_EQ(w.game().user.coins, coins + 50) << "restarting keeps what was paid";
  FinishInPlace(w, 3);
  EXPECT_EQ(Lose(w).textPosition->text, "3/7");
  // Second and third place pay 50 each, and each finished race pays on its own: 50 + 50.
  EXPECT_EQ(w.game().user.coins, coins + 100);
  EXPECT_EQ(w.e.settings().GetInt("Kalo_Coins"), coins + 100);
}

TEST(ResultPanels, LeaderboardButtonShowsTheGamesServiceScreen) {
  RaceTestWorld w;
  // SetService hands back the interface, so the cast is needed to reach timesShown. The engine
  // owns the service, and the reference must not outlive w.
  auto& games = static_cast<engine::services::LocalGamesService&>(
      w.e.SetService<engine::services::GamesService>(std::make_unique<engine::services::LocalGamesService>(w.e)));
  w.e.CreateObject("SocialManager").AddComponent<SocialManager>(&games, nullptr);
  w.StartRace();
  FinishInPlace(w, 2);
  EXPECT_FALSE(Lose(w).buttonLeaderboard->activeSelf()) << "hidden when the panel opens";
  Lose(w).ShowLeaderboard();
  EXPECT_EQ(games.timesShown(), 1);
}

TEST(ResultPanels, ShowingOneAsksForAnInterstitial) {
  RaceTestWorld w;
  w.StartRace();
  w.RunSeconds(3);  // the menu's advert has loaded
  // Capturing starts after the advert has loaded, so only lines logged from the finish onwards
  // count.
  engine::LogCapture log(w.e.log());
  FinishInPlace(w, 2);
  // The advert waits for the finish moment to end.
  EXPECT_EQ(w.ads->interstitialsShown(), 0);
  w.RunSeconds(RaceUI::kFinishSeconds + 0.1);
  EXPECT_EQ(log.Count("yüklenmiş gösteriliyor demmekki sorun yok "), 1);
  EXPECT_EQ(w.ads->interstitialsShown(), 1);
  Lose(w).Home();
  w.backend.Frame();
  EXPECT_EQ(w.e.sceneName(), "Menu");
}

TEST(ResultPanels, AFinishMomentWithTheStandingsComesBeforeTheCardButThePayDoesNotWait) {
  RaceTestWorld w;
  w.Select(2);  // three opponents
  w.StartRace();
  int coins = w.game().user.coins;
  FinishInPlace(w, 3);
  RaceUI& ui = w.ui();
  // Paid at once: leaving (or closing the game) during the moment keeps the coins.
  EXPECT_EQ(w.game().user.coins, coins + 50);
  EXPECT_TRUE(ui.lostPanel->activeSelf());
  EXPECT_FALSE(ui.lostPanel->FindChild(kalo::names::kCard)->activeSelf());
  ASSERT_TRUE(ui.finishBanner->activeSelf());
  EXPECT_EQ(ui.textFinish->text, "FINISHED 3RD");
  std::vector<std::string> shown;
  // Rows that are not active are left out; the three opponents and the player should fill exactly
  // four.
  for (auto& row : ui.textStandings)
    if (row->object().activeSelf()) shown.push_back(row->text);
  ASSERT_EQ(shown.size(), 4u);
  // rfind with position 0 tests for a prefix: the gap after the plus sign depends on the simulated
  // times and is left open.
  EXPECT_EQ(shown[2].rfind("3. " + UpperCase(w.manager().myCar->carName) + " (YOU)   +", 0), 0u)
      << shown[2] << ": the place, the name and the gap to the winner";
  EXPECT_NE(shown[0].find(":"), std::string::npos) << shown[0] << ": the winner's time";
  w.RunSeconds(RaceUI::kFinishSeconds - 0.2f);
  EXPECT_TRUE(ui.finishBanner->activeSelf());
  // Together with the run above this ends 0.1 s past the finish moment: -0.2 + 0.3.
  w.RunSeconds(0.3);
  EXPECT_FALSE(ui.finishBanner->activeSelf());
  EXPECT_TRUE(ui.lostPanel->FindChild(kalo::names::kCard)->activeSelf());
  EXPECT_EQ(w.game().user.coins, coins + 50) << "paid once";
}

TEST(ResultPanels, StandingsListFinishersFirstAndPlacesReadAsOrdinals) {
  auto car = [](const char* name, Car::UserType type) {
    auto c = std::make_shared<Car>(0, name, 0, 1, 1, 1, 1);
    c->carType = type;
    return c;
  };
  CarRef a = car("Hydra", Car::UserType::AI), b = car("Falcon", Car::UserType::AI),
         me = car("Viper", Car::UserType::PLAYER);
  // The finishers come with their times, and the third list may name them again without listing
  // them twice. The winner shows a full time and the others a gap: 63.71 - 62.44 = 1.27, shown as
  // +1.3 s. A car still racing gets no time.
  EXPECT_EQ(RaceUI::StandingsLines(FieldOrder({b, me}, {62.44, 63.71}, {me, a, b})),
            (std::vector<std::string>{"1. FALCON   1:02.4", "2. VIPER (YOU)   +1.3 s", "3. HYDRA"}));
  // Rounding must carry into the minutes: 59.96 reads 1:00.0, not 0:60.0. A gap of a minute or
  // more changes format: 131 - 59.96 = 71.04, shown as +1:11.0.
  EXPECT_EQ(RaceUI::StandingsLines(FieldOrder({me, a}, {59.96, 131}, {b})),
            (std::vector<std::string>{"1. VIPER (YOU)   1:00.0", "2. HYDRA   +1:11.0", "3. FALCON"}));
  // 11 to 13 take TH in spite of their last digit, while 21 and 22 go back to ST and ND.
  const std::pair<int, const char*> places[] = {{1, "1ST"},   {2, "2ND"},   {3, "3RD"},   {4, "4TH"},  {11, "11TH"},
                                                {12, "12TH"}, {13, "13TH"}, {21, "21ST"}, {22, "22ND"}};
  for (auto& [n, text] : places) EXPECT_EQ(RaceUI::Ordinal(n), text);
}

}  // namespace
}  // namespace kalo::testing
