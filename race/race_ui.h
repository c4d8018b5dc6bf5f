// RaceUI: the race display and the keeper of the race flow: start lights, race clock, labels, nitro charge,
// result panels, pause and the ways out of the race. UI_PausePanel and UI_IngamePanel sit on its panels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/car.h"
#include "data/race_result.h"
#include "platform/engine/engine.h"
#include "race/race_rules.h"

namespace kalo {

class RaceManager;

class RaceUI : public engine::Component {
 public:
  engine::Weak<RaceManager> raceManager;
  engine::Weak<engine::Object> ingamePanel;
  engine::Weak<engine::Object> pausePanel;
  engine::Weak<engine::Object> wonPanel;
  engine::Weak<engine::Object> lostPanel;
  engine::Weak<engine::Label> textCurrentLap;
  engine::Weak<engine::Label> textPosition;
  engine::Weak<engine::Label> textTimer;
  engine::Weak<engine::Image> imageNOS;
  engine::Weak<engine::Button> buttonNOS;
  bool isNOSOn = false;
  int32_t timer = 0;
  std::string timerFormatted;
  int32_t currentCameraIndex = 0;
  int32_t bestLap = -1;
  std::vector<engine::Weak<engine::Object>> cameras;
  engine::Weak<engine::Object> startLights;
  std::vector<engine::Weak<engine::Object>> lights;
  int32_t i = 0;
  float nosValue = 0;
  /// Shown with the third light going out, when the cars are released; hidden a second later.
  engine::Weak<engine::Object> goLight;
  /// Game time when the lights went green (the race clock's zero), and when the clock stopped; -1: not yet.
  double raceStartTime = -1;
  double raceEndTime = -1;

  // The finish moment: before the result card, a banner with the finishing place and the standings.
  engine::Weak<engine::Object> finishBanner;
  engine::Weak<engine::Label> textFinish;
  std::vector<engine::Weak<engine::Label>> textStandings;  ///< one line per car, the field's size at most
  /// Seconds of game time the banner stands before the result panel's card shows.
  static constexpr float kFinishSeconds = 2.5f;

  // Routines.
  void UpdateTimer(float delay);
  void UpdateRace();
  void SwitchLights();
  void UpdateNOS();

  // Nitro.
  void NOSOn();
  void NOSOff();

  // Result panels, pause, leaving.
  void ShowWonPanel();
  void ShowLostPanel();
  void HideWonLostPanel();
  void ShowPausePanel();
  void HidePausePanel();
  void ButtonNextLevel();
  void ButtonRestartLevel();
  void ButtonMainMenu();
  void ChangeCamera();
  void ResetCar();

  /// The finished race as the result panels report it.
  RaceResult Result(bool won) const;
  static std::string GetTimeString(int32_t t);
  void UpdateBestLap(int32_t time);

  /// The race clock in seconds of game time since the lights went green (0 before), frozen once stopped.
  /// `timer` is its whole seconds.
  double RaceSeconds() const;
  /// Seconds of game time since the lights went green (0 before), the clock's stop aside: when the cars
  /// still racing behind the result panel finish.
  double SecondsSinceGreen() const;
  /// The player's car has nitro to burn (a car whose nitro rating is 0 has none).
  bool NitroUsable() const;
  /// The field in finishing order (RaceManager::Field): the finishers as they crossed the line, the winner with
  /// its time and the others with their gap to it, then the cars still racing as they stand; the player's car
  /// is marked "(YOU)". One line per car: "1. FALCON   1:02.4", "2. VIPER (YOU)   +1.3 s", "3. HYDRA".
  static std::vector<std::string> StandingsLines(const std::vector<FieldPlace>& field);
  /// "1ST", "2ND", "3RD", "4TH", ... "11TH", "12TH", "13TH", "21ST".
  static std::string Ordinal(int place);

 protected:
  void OnStart() override;

 private:
  void ShowResultPanel(bool won);
  void StartRaceClock();
  /// Stops the clock and brings `timer` and the time label to its final value at once.
  void StopRaceClock();
  void RefreshTimerLabel();
  /// Greys the nitro button and empties the gauge for a car without nitro.
  void ShowNitroUsable();
  void PlayCountdownSound(const char* name);
  std::optional<engine::Color> nosButtonColor_, nosCaptionColor_;
  /// The result panel's card (its child "Card"), hidden while the finish moment lasts.
  void ShowResultCard(engine::Object& panel, bool shown);
  /// Fills the finish banner's lines from the field now, and again while the banner shows, so the cars that
  /// cross the line behind the player get their gaps.
  void ShowStandings();
};

/// The pause panel's own behaviour: showing it pauses the game.
class UI_PausePanel : public engine::Component {
 public:
  void ButtonResume();
  void ButtonRestart();
  void ButtonHome();

 protected:
  void OnEnable() override;
};

/// References of the in-race panel; no behaviour of its own.
class UI_IngamePanel : public engine::Component {
 public:
  engine::Weak<engine::Object> pausePanel;
  engine::Weak<engine::Image> imageNOS;
};

/// Leaving a race: clears every racer's lap state, game speed back to 1, then loads the scene.
void LeaveRace(engine::Engine& engine, int sceneIndex);

}  // namespace kalo
