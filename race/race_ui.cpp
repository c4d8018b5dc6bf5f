/*
 * Drives the race screen through named routines that schedule themselves again: the countdown
 * lights, the race clock, the position and lap labels, and the nitro charge. The third countdown
 * step past the red lights starts the clock and releases the cars, so times count from green.
 * RaceManager supplies standings and receives the nitro, camera and reset commands, and it is
 * looked up again at each use because it may be gone. At the finish the clock is stopped first,
 * then the result is handed to the panel, and a banner with live standings runs before the result
 * card appears. Leaving by any button goes through LeaveRace.
 */
#include "race/race_ui.h"

#include <algorithm>
#include <optional>

#include "data/object_names.h"
#include "menus/ui_result_panels.h"
#include "race/race_manager.h"
#include "race/race_rules.h"
#include "services/admob_req.h"
#include "services/music_manager.h"
#include "services/sfx_manager.h"

namespace kalo {

namespace {
void Show(const engine::Weak<engine::Object>& o, bool shown) {
  if (o) o->SetActive(shown);
}
}  // namespace

// A missing manager is logged but does not stop the display: the routines still run, and each one
// tests the pointer before using it.
void RaceUI::OnStart() {
  engine::Object* manager = engine().Find(names::kRaceManager);
  raceManager = manager ? manager->GetComponent<RaceManager>() : nullptr;
  if (!raceManager) engine().log().Error("The race display found no RaceManager");
  // The race clock starts with the green light (SwitchLights), not with the countdown.
  UpdateRace();
  SwitchLights();
  UpdateNOS();
  ShowNitroUsable();
}

// ---- routines ----

void RaceUI::UpdateTimer(float delay) {
  StartRoutine("UpdateTimer", delay, [this] {
    // Read from the clock rather than counted, so late frames never make it drift.
    double t = RaceSeconds();
    timer = WholeSeconds(t);
    // The next call is due at the next whole second: at t = 12.03 the timer becomes 12 and the
    // delay 0.97 s, so a late call shortens the wait after it.
    UpdateTimer(static_cast<float>(timer + 1 - t));
  });
}

// A negative start means the light is not green yet and gives 0. Once an end time is set the
// result is frozen; until then it follows game time.
double RaceUI::RaceSeconds() const {
  if (raceStartTime < 0) return 0;
  double end = raceEndTime >= 0 ? raceEndTime : engine().clock().gameTime;
  return end > raceStartTime ? end - raceStartTime : 0;
}

// Unlike RaceSeconds this ignores the end time, so it keeps growing after the player's clock has
// stopped.
double RaceUI::SecondsSinceGreen() const {
  if (raceStartTime < 0) return 0;
  double now = engine().clock().gameTime;
  return now > raceStartTime ? now - raceStartTime : 0;
}

void RaceUI::StartRaceClock() {
  raceStartTime = engine().clock().gameTime;
  raceEndTime = -1;
  timer = 0;
  UpdateTimer(1);
}

void RaceUI::StopRaceClock() {
  StopRoutine("UpdateTimer");
  // Only the first stop after a start records the end, so a repeated call cannot lengthen the
  // time. Before green nothing is recorded and the time stays 0.
  if (raceStartTime >= 0 && raceEndTime < 0) raceEndTime = engine().clock().gameTime;
  // Worked out afresh, because the cancelled routine may not have reached the last whole second:
  // 75.4 s gives 75 and the label "01:15".
  timer = WholeSeconds(RaceSeconds());
  RefreshTimerLabel();
}

void RaceUI::RefreshTimerLabel() {
  timerFormatted = FormatTimerLabel(timer);
  if (textTimer) textTimer->text = timerFormatted;
}

// Laps count from 0 in the car and from 1 on the label: in a three-lap race, currentLap 2 shows
// "3/3", and so does 3 after the finish. The opponent total gets 1 added for the player.
void RaceUI::UpdateRace() {
  StartRoutine("UpdateRace", 0.2f, [this] {
    if (RaceManager* m = raceManager.Get()) {
      if (textPosition)
        textPosition->text = std::to_string(m->currentPosition) + "/" + std::to_string(m->totalOpponentCars + 1);
      // After the last lap the label stays on it, rather than counting a lap that is not raced.
      if (textCurrentLap && m->myCar)
        textCurrentLap->text = std::to_string(std::min(m->myCar->currentLap + 1, std::max(m->totalLaps, 1))) + "/" +
                               std::to_string(m->totalLaps);
    }
    RefreshTimerLabel();
    UpdateRace();
  });
}

// One step a second, chosen by the counter: below 3 lights another red lamp, 3 is green, and
// anything above clears the lights away and ends the chain.
void RaceUI::SwitchLights() {
  StartRoutine("SwitchLights", 1, [this] {
    if (i > 3) {
      // A second after the green light.
      Show(goLight, false);
      Show(startLights, false);
      return;
    }
    if (i == 3) {
      // Green: the red lights go out, "GO!" shows, the clock starts and every car is released.
      for (auto& light : lights) Show(light, false);
      Show(goLight, true);
      PlayCountdownSound("countdown_go");
      StartRaceClock();
      if (RaceManager* m = raceManager.Get()) m->EnableAllCars();
      // Moved past 3 before rescheduling, so the next step takes the clearing branch instead of
      // starting the clock a second time.
      ++i;
      if (goLight)
        SwitchLights();
      else
        Show(startLights, false);
      return;
    }
    // The bound check lets a scene with fewer than three lamps keep the full countdown and its
    // sounds.
    if (i < static_cast<int32_t>(lights.size())) Show(lights[i], true);
    PlayCountdownSound("countdown");
    ++i;
    SwitchLights();
  });
}

void RaceUI::PlayCountdownSound(const char* name) {
  if (SFXManager* sfx = SFXManager::instance.Get()) sfx->PlaySound(name);
}

void RaceUI::UpdateNOS() {
  StartRoutine("UpdateNOS", 0.05f, [this] {
    RaceManager* m = raceManager.Get();
    if (m && m->currentGameState == RaceManager::GameState::RUNNING) {
      // At 20 steps a second a burn uses 0.2 of charge per second and idling restores 0.02: a
      // charge of 1 lasts about 5 s and takes about 50 s to return. Nothing changes unless the
      // race is running.
      nosValue = NitroChargeStep(nosValue, isNOSOn);
      if (isNOSOn && nosValue <= 0) NOSOff();
      // The charge may rise above 1 or dip just under 0; the gauge then keeps its last fill until
      // the value is back in range.
      if (GaugeShowsCharge(nosValue) && imageNOS && NitroUsable()) imageNOS->fillAmount = nosValue;
    }
    ShowNitroUsable();
    UpdateNOS();
  });
}

// ---- nitro ----

bool RaceUI::NitroUsable() const {
  const RaceManager* m = raceManager.Get();
  return m && m->currentNitroPower > 0;
}

void RaceUI::ShowNitroUsable() {
  bool usable = NitroUsable();
  if (engine::Button* button = buttonNOS.Get()) {
    button->interactable = usable;
    if (auto* image = button->object().GetComponent<engine::Image>()) {
      // The original colour is taken once, before the first greying. Reading it on every call
      // would pick up the grey and lose the colour to restore.
      if (!nosButtonColor_) nosButtonColor_ = image->color;
      image->color = usable ? *nosButtonColor_ : engine::Color{0.42f, 0.42f, 0.45f, 1};
    }
    if (auto* caption = button->object().GetComponentInChildren<engine::Label>()) {
      if (!nosCaptionColor_) nosCaptionColor_ = caption->color;
      caption->color = usable ? *nosCaptionColor_ : engine::Color{0.7f, 0.7f, 0.72f, 0.6f};
    }
  }
  if (!usable && imageNOS) imageNOS->fillAmount = 0;
}

void RaceUI::NOSOn() {
  // No nitro on this car: no flame, no sound, no burn.
  if (!NitroUsable()) return;
  // A charge of exactly 0.1 is refused. The threshold applies only to starting; a burn already
  // under way continues down to 0.
  if (!(nosValue > kNitroStartCharge)) return;
  isNOSOn = true;
  // The button is hidden for the length of the burn, and NOSOff brings it back.
  if (buttonNOS) buttonNOS->object().SetActive(false);
  if (RaceManager* m = raceManager.Get()) m->NOSOn();
  if (SFXManager* sfx = SFXManager::instance.Get()) sfx->PlaySound("nos");
}

void RaceUI::NOSOff() {
  isNOSOn = false;
  if (buttonNOS) buttonNOS->object().SetActive(true);
  if (RaceManager* m = raceManager.Get()) m->NOSOff();
}

// ---- result panels, pause, leaving ----

void RaceUI::ShowResultCard(engine::Object& panel, bool shown) {
  if (engine::Object* card = panel.FindChild(names::kCard)) card->SetActive(shown);
}

std::string RaceUI::Ordinal(int place) {
  // The last two digits are tested before the last one, so 11, 12 and 13 get "TH" while 21 gets
  // "21ST" and 112 gets "112TH".
  int tens = place % 100, last = place % 10;
  const char* suffix = (tens >= 11 && tens <= 13) ? "TH"
                       : last == 1                ? "ST"
                       : last == 2                ? "ND"
                       : last == 3                ? "RD"
                                                  : "TH";
  return std::to_string(place) + suffix;
}

// Expects the winner first, since the first entry with a time becomes the reference for every gap.
// With finishes at 62.4 s and 63.7 s, first place reads "1:02.4" and second "+1.3 s". Cars without
// a time get no time text.
std::vector<std::string> RaceUI::StandingsLines(const std::vector<FieldPlace>& field) {
  std::vector<std::string> lines;
  std::optional<double> winner;
  for (const FieldPlace& f : field) {
    if (!f.car) continue;
    std::string line = std::to_string(f.place) + ". " + f.car->carName;
    // Only the letters a to z are changed; other bytes, including those of multi-byte characters,
    // pass through untouched.
    for (char& ch : line)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (f.car->carType == Car::UserType::PLAYER) line += " (YOU)";
    if (f.seconds) {
      if (!winner) winner = f.seconds;
      line += "   " + (f.place == 1 ? FinishTimeText(*f.seconds) : GapText(*f.seconds - *winner));
    }
    lines.push_back(line);
  }
  return lines;
}

void RaceUI::ShowStandings() {
  RaceManager* m = raceManager.Get();
  std::vector<std::string> lines = m ? StandingsLines(m->Field()) : std::vector<std::string>{};
  // Rows beyond the field are hidden and emptied, and entries beyond the available rows are not
  // shown.
  for (size_t k = 0; k < textStandings.size(); ++k)
    if (engine::Label* row = textStandings[k].Get()) {
      row->object().SetActive(k < lines.size());
      row->text = k < lines.size() ? lines[k] : std::string();
    }
  // Repeats while the banner is up, so cars that finish after the player gain their times in the
  // list. Hiding the banner ends the chain.
  StartRoutine("FinishList", 0.25f, [this] {
    if (finishBanner && finishBanner->activeSelf()) ShowStandings();
  });
}

void RaceUI::ShowResultPanel(bool won) {
  // The clock stops, and the label shows its final value before the panel copies it.
  StopRaceClock();
  // The panel opens at once, so its reward is paid however the player leaves; its card waits for the
  // finish moment.
  engine::Weak<engine::Object> panel = won ? wonPanel : lostPanel;
  if (MusicManager* music = MusicManager::instance.Get()) music->RaceFinished(won);
  // The panel is handed the result before it opens: it shows and pays what it is given.
  if (engine::Object* p = panel.Get())
    if (auto* report = p->GetComponent<UI_ResultPanel>()) report->result = Result(won);
  if (won) {
    Show(wonPanel, true);
    Show(lostPanel, false);
  } else {
    Show(lostPanel, true);
    Show(wonPanel, false);
  }
  engine::Object* shown = panel.Get();
  // The banner needs a panel to lead into. If either is absent, the card is not held back and the
  // advert is requested at once.
  if (shown && finishBanner) {
    ShowResultCard(*shown, false);
    RaceManager* m = raceManager.Get();
    int place = won ? 1 : (m ? m->myCarEndPosition : 0);
    if (textFinish) textFinish->text = won ? "YOU WON!" : "FINISHED " + Ordinal(place);
    Show(finishBanner, true);
    ShowStandings();
    // The panel is captured as a weak pointer and tested again, because it may be destroyed during
    // the wait.
    StartRoutine("FinishMoment", kFinishSeconds, [this, panel] {
      Show(finishBanner, false);
      if (engine::Object* p = panel.Get()) ShowResultCard(*p, true);
      // The advert follows the result card, never covers the finish.
      if (AdmobReq* ads = AdmobReq::Find(engine())) ads->ShowInterstitial();
    });
    return;
  }
  if (AdmobReq* ads = AdmobReq::Find(engine())) ads->ShowInterstitial();
}

RaceResult RaceUI::Result(bool won) const {
  RaceResult r;
  r.won = won;
  // The time is copied as text from the label, so StopRaceClock has to refresh that label before
  // this runs.
  r.time = textTimer ? textTimer->text : timerFormatted;
  if (RaceManager* m = raceManager.Get()) {
    r.levelID = m->levelID;
    r.position = won ? 1 : m->myCarEndPosition;
    r.carCount = m->totalOpponentCars + 1;
  }
  return r;
}

void RaceUI::ShowWonPanel() { ShowResultPanel(true); }
void RaceUI::ShowLostPanel() { ShowResultPanel(false); }

void RaceUI::HideWonLostPanel() {
  Show(wonPanel, false);
  Show(lostPanel, false);
}

void RaceUI::ShowPausePanel() {
  Show(pausePanel, true);
  engine().SetGameSpeed(0);
}

void RaceUI::HidePausePanel() {
  engine().SetGameSpeed(1);
  Show(pausePanel, false);
}

// Shared by the result buttons and the pause panel. Speed goes back to 1 here because a race left
// from the pause panel is still at 0.
void LeaveRace(engine::Engine& e, int sceneIndex) {
  // The player's racer is the catalog's own record: its lap state must not reach the next race.
  if (engine::Object* m = e.Find(names::kRaceManager))
    if (auto* manager = m->GetComponent<RaceManager>()) manager->ResetAllCars();
  e.SetGameSpeed(1);
  e.LoadScene(sceneIndex);
}

void RaceUI::ButtonNextLevel() {
  // Levels follow one another by scene index, and scene 0 is the menu. With 5 scenes, leaving
  // scene 4 gives 5, which is out of range and becomes 0.
  int next = engine().sceneIndex() + 1;
  if (next >= engine().sceneCount()) {
    engine().log().Error("No scene follows " + engine().sceneName() + ": back to the menu");
    next = 0;
  }
  LeaveRace(engine(), next);
}

void RaceUI::ButtonRestartLevel() { LeaveRace(engine(), engine().sceneIndex()); }
void RaceUI::ButtonMainMenu() { LeaveRace(engine(), 0); }

void RaceUI::ChangeCamera() {
  if (RaceManager* m = raceManager.Get()) m->ChangeCamera();
}

void RaceUI::ResetCar() {
  if (RaceManager* m = raceManager.Get()) m->ResetCar();
}

std::string RaceUI::GetTimeString(int32_t t) { return kalo::GetTimeString(t); }

// A best lap of -1 means none is recorded yet, so the first time is taken whatever it is; an equal
// time changes nothing.
void RaceUI::UpdateBestLap(int32_t time) {
  if (bestLap == -1 || time < bestLap) bestLap = time;
}

// ---- pause panel ----

void UI_PausePanel::OnEnable() { engine().SetGameSpeed(0); }

// Undoes the speed of 0 that OnEnable set when the panel opened.
void UI_PausePanel::ButtonResume() {
  object().SetActive(false);
  engine().SetGameSpeed(1);
}

void UI_PausePanel::ButtonRestart() { LeaveRace(engine(), engine().sceneIndex()); }
void UI_PausePanel::ButtonHome() { LeaveRace(engine(), 0); }

}  // namespace kalo
