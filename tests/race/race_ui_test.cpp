/*
 * Runs races in a simulated world and checks the start lights, race clock, pause, result panel,
 * scene changes and nitro gauge. A test builds a RaceTestWorld, starts a race, then moves it on by
 * frames or seconds and reads the HUD, the cars, the log and the sound history. Game speed is the
 * shared switch: pausing sets it to 0, which holds the lights and the clock, and resuming or
 * leaving sets it back to 1. Key releases take effect in the next frame, so a frame must run
 * before their result is read. References into the world go stale when a scene loads and must be
 * fetched again.
 */
#include "race/race_ui.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "data/object_names.h"
#include "menus/ui_result_panels.h"
#include "platform/services/games_service.h"
#include "race/race_rules.h"
#include "race_test_world.h"

namespace kalo::testing {
namespace {

bool AnyCarControllable(RaceManager& m) {
  for (auto& c : m.raceCars)
    if (ControllerOf(*c)->controllable) return true;
  return false;
}
// With no cars this returns true while AnyCarControllable returns false, so neither result alone
// shows that a grid exists.
bool AllCarsControllable(RaceManager& m) {
  for (auto& c : m.raceCars)
    if (!ControllerOf(*c)->controllable) return false;
  return true;
}
// Adds each light's own switch as 0 or 1. A light that is on still counts when its parent is
// hidden, which is why the lights' parent is checked separately.
int LightsOn(RaceUI& ui) {
  int n = 0;
  for (auto& l : ui.lights) n += l->activeSelf();
  return n;
}

// Counts from the whole sound history by exact name, so "Sounds/countdown" does not also count
// "Sounds/countdown_go".
size_t Played(RaceTestWorld& w, const std::string& clip) {
  const auto& h = w.e.audio().history();
  return static_cast<size_t>(std::count(h.begin(), h.end(), clip));
}

TEST(RaceFlow, LightsBeepsGoAndAClockThatStartsAtGreen) {
  RaceTestWorld w;
  w.Select(2);  // three opponents, two laps
  w.StartRace();
  RaceUI& ui = w.ui();
  RaceManager& m = w.manager();
  // The rows are timed from here. The lights come on at 1, 2 and 3 s and go out at 4 s, when the
  // cars are released and the race clock starts, so the row at 5.05 s expects a timer of 1.
  double t0 = w.e.clock().gameTime;  // the display started in this frame
  struct Row {
    double at;  // seconds after the display started
    int lightsOn;
    bool go;
    bool lightsShown;
    bool carsReleased;
    int timer;
    size_t beeps, goBeeps;
  };
  const Row rows[] = {
      {0.25, 0, false, true, false, 0, 0, 0}, {0.95, 0, false, true, false, 0, 0, 0},
      {1.05, 1, false, true, false, 0, 1, 0}, {2.05, 2, false, true, false, 0, 2, 0},
      {3.05, 3, false, true, false, 0, 3, 0}, {3.95, 3, false, true, false, 0, 3, 0},
      {4.05, 0, true, true, true, 0, 3, 1},   {4.95, 0, true, true, true, 0, 3, 1},
      {5.05, 0, false, false, true, 1, 3, 1}, {64.25, 0, false, false, true, 60, 3, 1},
  };
  for (const Row& r : rows) {
    // Runs only what is left up to the row's absolute time, so frame rounding in one row does not
    // add up over the later ones.
    w.RunSeconds(t0 + r.at - w.e.clock().gameTime);
    SCOPED_TRACE("at " + std::to_string(r.at) + " s");
    EXPECT_EQ(LightsOn(ui), r.lightsOn);
    EXPECT_EQ(ui.goLight->activeSelf(), r.go);
    EXPECT_EQ(ui.startLights->activeSelf(), r.lightsShown);
    EXPECT_EQ(AllCarsControllable(m), r.carsReleased);
    // A false AllCarsControllable could mean that just one car is held. Before the release no car
    // at all may be free.
    if (!r.carsReleased) {
      EXPECT_FALSE(AnyCarControllable(m));
    }
    EXPECT_EQ(ui.timer, r.timer);
    EXPECT_EQ(Played(w, "Sounds/countdown"), r.beeps);
    EXPECT_EQ(Played(w, "Sounds/countdown_go"), r.goBeeps);
    if (r.at == 0.25) {
      // The player's place on the grid, as the cars stand.
      EXPECT_EQ(ui.textPosition->text, std::to_string(1 + AheadOnTheRoad(m, m.myCar)) + "/4");
      EXPECT_EQ(ui.textCurrentLap->text, "1/2");
      EXPECT_EQ(ui.textTimer->text, "00:00") << "the countdown is not race time";
    }
    if (r.at == 64.25) {
      EXPECT_EQ(ui.textTimer->text, "01:00");
    }
  }
  // The last row is 64.25 s after the display started and the clock began at 4 s, which leaves
  // 60.25. The tolerance is a little over one frame of 1/60 s.
  EXPECT_NEAR(ui.RaceSeconds(), 60.25, 0.02);
}

TEST(RaceFlow, PauseHoldsClockAndLightsAndResumeGoesOn) {
  RaceTestWorld w;
  w.StartRace();
  RaceUI& ui = w.ui();
  // Stops midway between the first light at 1 s and the second at 2 s. The one second run after
  // the resume then reaches 2.5 s and adds exactly one light.
  w.RunSeconds(1.5);
  int lights = LightsOn(ui);
  ui.ShowPausePanel();
  EXPECT_TRUE(ui.pausePanel->activeSelf());
  EXPECT_EQ(w.e.gameSpeed(), 0);
  w.backend.RunFrames(30 * 60);  // 30 s of frames
  EXPECT_EQ(LightsOn(ui), lights);
  EXPECT_EQ(ui.timer, 0);
  // The pause panel's own resume button.
  ui.pausePanel->GetComponent<UI_PausePanel>()->ButtonResume();
  EXPECT_EQ(w.e.gameSpeed(), 1);
  EXPECT_FALSE(ui.pausePanel->activeSelf());
  w.RunSeconds(1.0);
  EXPECT_EQ(LightsOn(ui), lights + 1);

  // Racing: a paused clock stands still.
  w.RunSeconds(5);
  // About 7.5 s have run, so the clock stands near 3.5 and the timer at 3. Being half a second
  // from a tick, one more second gives exactly 4 despite frame rounding.
  int timer = ui.timer;
  double seconds = ui.RaceSeconds();
  EXPECT_GT(timer, 0);
  ui.ShowPausePanel();
  w.backend.RunFrames(30 * 60);
  EXPECT_EQ(ui.timer, timer);
  // Compared exactly: a paused clock may not creep by even a fraction of a second.
  EXPECT_EQ(ui.RaceSeconds(), seconds);
  ui.HidePausePanel();
  w.RunSeconds(1.0);
  EXPECT_EQ(ui.timer, timer + 1);
  // Showing the panel by itself pauses too.
  ui.pausePanel->SetActive(true);
  EXPECT_EQ(w.e.gameSpeed(), 0);
  ui.HidePausePanel();
  EXPECT_EQ(w.e.gameSpeed(), 1);
}

TEST(RaceFlow, ResultPanelStopsTheClockAndShowsTheTimeTheHudShows) {
  RaceTestWorld w;
  w.StartRace();
  RaceUI& ui = w.ui();
  RaceManager& m = w.manager();
  // Finish in a frame where the clock has just ticked and the label has not caught up yet.
  // Frames of a length that does not divide the refresh period, as a real screen gives them.
  w.RunSeconds(8);
  // Ticks until the timer has moved on but the label still shows the old second. The loop gives up
  // after 200 ticks, about 7.4 s, and the assertion below then stops the test, since without that
  // gap the finish would prove nothing about the label.
  for (int n = 0; n < 200 && ui.textTimer->text == FormatTimerLabel(ui.timer); ++n) w.e.Tick(0.037f);
  ASSERT_NE(ui.textTimer->text, FormatTimerLabel(ui.timer));
  m.RaceComplete(m.myCar);
  int timer = ui.timer;
  EXPECT_TRUE(ui.wonPanel->activeSelf());
  EXPECT_FALSE(ui.lostPanel->activeSelf());
  EXPECT_EQ(ui.textTimer->text, FormatTimerLabel(timer));
  EXPECT_EQ(ui.wonPanel->GetComponent<UI_WinPanel>()->textTime->text, ui.textTimer->text);
  ASSERT_EQ(m.raceWinnerSeconds.size(), 1u);
  // The stored result must be the very reading the stopped clock keeps, so the two are compared
  // exactly. Reduced to whole seconds it must also match the timer behind the label.
  EXPECT_EQ(m.raceWinnerSeconds[0], ui.RaceSeconds());
  EXPECT_EQ(WholeSeconds(m.raceWinnerSeconds[0]), timer);
  w.RunSeconds(3);
  EXPECT_EQ(ui.timer, timer);
  EXPECT_EQ(ui.RaceSeconds(), m.raceWinnerSeconds[0]);
  EXPECT_EQ(ui.textTimer->text, FormatTimerLabel(timer)) << "the labels go on refreshing";
  ui.HideWonLostPanel();
  EXPECT_FALSE(ui.wonPanel->activeSelf());
}

TEST(RaceFlow, RestartFromPauseInLapTwoStartsAtLapOne) {
  RaceTestWorld w;
  w.Select(2);
  w.StartRace();
  w.backend.Frame();
  RaceManager* m = &w.manager();
  // Touches waypoints 0 to 7 in order. Touching 0 again closes the lap and takes currentLap from 0
  // to 1, and waypoint 1 is then touched in the second lap.
  for (int k = 0; k < 8; ++k) m->myCar->thisCarObject->SendTriggerEnter(*w.e.Find(kalo::names::WaypointName(k)));
  m->myCar->thisCarObject->SendTriggerEnter(*w.e.Find(kalo::names::WaypointName(0)));
  m->myCar->thisCarObject->SendTriggerEnter(*w.e.Find(kalo::names::WaypointName(1)));
  ASSERT_EQ(m->myCar->currentLap, 1);
  // The car's record outlives the scene: after the reload the new manager holds the same one. The
  // restart therefore has to clear the lap and its waypoints itself, as no fresh record replaces
  // them.
  CarRef record = m->myCar;
  w.ui().ShowPausePanel();
  w.ui().pausePanel->GetComponent<UI_PausePanel>()->ButtonRestart();
  EXPECT_EQ(w.e.gameSpeed(), 1);
  EXPECT_EQ(record->currentLap, 0);
  EXPECT_TRUE(record->waypointsInCurrentLap.empty());
  w.backend.Frame();  // the scene loads at the end of the frame
  w.backend.Frame();
  EXPECT_EQ(w.e.sceneName(), "Track0");
  // The reload replaces the scene, so the manager is fetched again rather than read through the
  // old pointer.
  m = &w.manager();
  EXPECT_EQ(m->myCar, record);
  w.RunSeconds(0.3);
  EXPECT_EQ(w.ui().textCurrentLap->text, "1/2");
}

TEST(RaceFlow, LeavingActionsLoadTheirScenes) {
  struct Row {
    const char* what;
    void (*act)(RaceUI&);
    const char* scene;
  };
  const Row rows[] = {
      {"main menu", [](RaceUI& ui) { ui.ButtonMainMenu(); }, "Menu"},
      {"restart", [](RaceUI& ui) { ui.ButtonRestartLevel(); }, "Track0"},
      {"next scene in the order", [](RaceUI& ui) { ui.ButtonNextLevel(); }, "Track1"},
      {"pause panel home", [](RaceUI& ui) { ui.pausePanel->GetComponent<UI_PausePanel>()->ButtonHome(); }, "Menu"},
  };
  for (const Row& r : rows) {
    RaceTestWorld w;
    w.StartRace();
    // Starts from a stopped game, as behind the pause panel. Each action has to restore the speed,
    // or the next scene would open frozen.
    w.e.SetGameSpeed(0);
    r.act(w.ui());
    EXPECT_EQ(w.e.gameSpeed(), 1) << r.what;
    w.backend.Frame();
    EXPECT_EQ(w.e.sceneName(), r.scene) << r.what;
  }
}

TEST(RaceFlow, BestLapKeepsTheSmallest) {
  RaceUI ui;
  // -1 stands for no lap yet. The first time must replace it outright, because a plain minimum of
  // -1 and 50 would stay at -1.
  EXPECT_EQ(ui.bestLap, -1);
  ui.UpdateBestLap(50);
  EXPECT_EQ(ui.bestLap, 50);
  ui.UpdateBestLap(60);
  EXPECT_EQ(ui.bestLap, 50);
  ui.UpdateBestLap(40);
  EXPECT_EQ(ui.bestLap, 40);
  EXPECT_EQ(RaceUI::GetTimeString(75), "1:15");
}

// ---- nitro ----

TEST(Nitro, NeedsMoreThanATenthOfChargeAndBurnsWithSoundAndFlame) {
  RaceTestWorld w;
  w.game().user.currentCarId = 2;  // Dominion: a nitro push of 50
  w.StartRace();
  RaceUI& ui = w.ui();
  RaceManager& m = w.manager();
  engine::Object* nos = m.playerCarObject->FindChild(kalo::names::kNitroFlames);
  // Exactly a tenth is refused: the charge must be above it. A refused press leaves the button,
  // the camera and the flames' state alone.
  ui.nosValue = 0.1f;
  ui.NOSOn();
  EXPECT_FALSE(ui.isNOSOn);
  EXPECT_TRUE(ui.buttonNOS->object().activeSelf());
  EXPECT_FALSE(m.vehicleCamera->kickRising());
  size_t sounds = w.e.audio().history().size();

  ui.nosValue = 0.5f;
  ui.NOSOn();
  EXPECT_TRUE(ui.isNOSOn);
  EXPECT_FALSE(ui.buttonNOS->object().activeSelf());
  EXPECT_TRUE(nos->activeSelf());
  EXPECT_TRUE(m.vehicleCamera->kickRising()) << "the view kicks out as the boost fires";
  ASSERT_EQ(w.e.audio().history().size(), sounds + 1);
  EXPECT_EQ(w.e.audio().history().back(), "Sounds/nos");

  // Capture begins after NOSOn has returned, yet one line is still counted, so the message comes
  // from a later step of the burn and not from the press.
  engine::LogCapture log(w.e.log());
  double start = w.e.clock().gameTime;
  // Ends as soon as the burn does, with 5 s as the limit. Half a gauge lasts about 2.5 s.
  w.backend.RunGameSeconds(5, [&] { return !ui.isNOSOn; });
  EXPECT_NEAR(w.e.clock().gameTime - start, 2.5, 0.1);
  EXPECT_TRUE(ui.buttonNOS->object().activeSelf());
  EXPECT_FALSE(nos->activeSelf());
  EXPECT_EQ(log.Count("Adding nitro power of 50"), 1) << "one line when the burn starts, not one per step";
  ui.nosValue = 0.5f;
  ui.NOSOn();
  w.backend.RunFrames(3);
  EXPECT_EQ(log.Count("Adding nitro power of 50"), 2) << "each burn says so once";
}

TEST(Nitro, ACarWithoutNitroShowsItGreyedAndNothingFires) {
  RaceTestWorld w;
  w.game().user.currentCarId = 0;  // Hydra: nitro 0
  w.StartRace();
  RaceUI& ui = w.ui();
  RaceManager& m = w.manager();
  // Far longer than the 5 s or so in which a car with nitro gathers enough charge to fire, so an
  // empty gauge here is not just a matter of waiting.
  w.RunSeconds(30);
  EXPECT_FALSE(ui.NitroUsable());
  EXPECT_FALSE(ui.buttonNOS->interactable);
  engine::Color c = ui.buttonNOS->object().GetComponent<engine::Image>()->color;
  EXPECT_TRUE(c.r == c.g && c.g < c.b + 0.1f) << "greyed";
  EXPECT_EQ(ui.imageNOS->fillAmount, 0) << "an empty gauge";
  size_t sounds = w.e.audio().history().size();
  engine::LogCapture log(w.e.log());
  // Tries both ways in, the direct call and the key, against the sound count and log taken just
  // before.
  ui.NOSOn();
  w.e.input().ReleaseKey("n");
  w.RunSeconds(0.5);
  EXPECT_FALSE(ui.isNOSOn);
  EXPECT_FALSE(m.playerCarObject->FindChild(kalo::names::kNitroFlames)->activeSelf());
  EXPECT_EQ(w.e.audio().history().size(), sounds);
  EXPECT_EQ(log.Count("Adding nitro power"), 0);
  EXPECT_TRUE(ui.buttonNOS->object().activeSelf());
}

TEST(Nitro, FirstFiresAboutASecondAfterTheRelease) {
  RaceTestWorld w;
  w.game().user.currentCarId = 9;
  w.StartRace();
  RaceUI& ui = w.ui();
  double start = w.e.clock().gameTime;
  // Presses on every check, so the boost fires at the first moment the charge allows. Charge
  // builds from the start of the display at 0.02 a second and passes 0.1 just after 5 s, one
  // second after the cars are released at 4 s.
  w.backend.RunGameSeconds(10, [&] {
    ui.NOSOn();
    return ui.isNOSOn;
  });
  double at = w.e.clock().gameTime - start;
  EXPECT_GT(at, 5.0);
  EXPECT_LT(at, 5.3);
  EXPECT_NEAR(ui.imageNOS->fillAmount, 0.1f, 0.002f);
}

TEST(Nitro, ChargeStandsStillUnlessRunning) {
  RaceTestWorld w;
  w.StartRace();
  // Only the state is changed, not the game speed, so time still runs. The charge must be held by
  // the state itself.
  w.manager().currentGameState = RaceManager::GameState::PAUSED;
  w.RunSeconds(2);
  EXPECT_EQ(w.ui().nosValue, 0);
  w.manager().currentGameState = RaceManager::GameState::RUNNING;
  w.RunSeconds(1);
  EXPECT_NEAR(w.ui().nosValue, 0.02f, 0.0015f);
}

TEST(RaceFlow, EscapeTogglesThePauseAndLosingFocusOnlyPauses) {
  RaceTestWorld w;
  w.StartRace();
  RaceUI& ui = w.ui();
  // Loss of focus arrives through the same input path as a key, so one helper serves both.
  auto release = [&](const char* key) {
    w.e.input().ReleaseKey(key);
    w.backend.Frame();
  };
  release("escape");
  EXPECT_TRUE(ui.pausePanel->activeSelf());
  EXPECT_EQ(w.e.gameSpeed(), 0);
  release("focus_lost");
  EXPECT_TRUE(ui.pausePanel->activeSelf()) << "losing focus never resumes";
  release("escape");
  EXPECT_FALSE(ui.pausePanel->activeSelf());
  EXPECT_EQ(w.e.gameSpeed(), 1);
  release("focus_lost");
  EXPECT_TRUE(ui.pausePanel->activeSelf());
  // Closes the pause panel first, so that the Escape after the won panel can only show whether a
  // finished race opens it again.
  release("escape");
  ui.ShowWonPanel();
  release("escape");
  EXPECT_FALSE(ui.pausePanel->activeSelf()) << "a finished race has nothing to pause";
}

TEST(RaceFlow, EscapeClosesADialogOverTheRaceBeforeItPauses) {
  RaceTestWorld w;
  w.StartRace();
  engine::services::LocalGamesService games(w.e);
  games.ShowLeaderboardUI();
  w.backend.Frame();
  ASSERT_NE(games.overlay(), nullptr);
  // The first Escape is used up by the dialog and must not pause as well. Only the second, with no
  // dialog open, reaches the race.
  w.e.input().ReleaseKey("escape");
  w.backend.Frame();
  EXPECT_EQ(games.overlay(), nullptr);
  EXPECT_FALSE(w.ui().pausePanel->activeSelf());
  w.e.input().ReleaseKey("escape");
  w.backend.Frame();
  EXPECT_TRUE(w.ui().pausePanel->activeSelf());
}

}  // namespace
}  // namespace kalo::testing
