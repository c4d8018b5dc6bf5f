#include "apps/autoplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/game.h"
#include "data/game_data.h"
#include "data/object_names.h"
#include "menus/ui_car_selection.h"
#include "menus/ui_level_selection.h"
#include "platform/physics/vehicle.h"
#include "platform/services/games_service.h"
#include "platform/services/share_dialog.h"
#include "race/race_manager.h"
#include "race/race_ui.h"

namespace app {

using engine::Object;
using engine::Vec3;

namespace {

// Searches depth first and skips hidden subtrees, so a match has active parents all the way up to
// the root. The root itself is not checked.
Object* FindShown(Object& root, const char* name) {
  for (Object* ch : root.children()) {
    if (!ch->activeSelf() || ch->destroyed()) continue;
    if (ch->name() == name) return ch;
    if (Object* found = FindShown(*ch, name)) return found;
  }
  return nullptr;
}

// Segment i runs from path[i] to the next point, the last one back to path[0]; t is the share of
// it covered, 0 to 1. The point has height 0.
struct PathPoint {
  size_t segment;
  float t;
  Vec3 point;
};

// Dropping the height keeps slopes out of the distances and angles below.
Vec3 Flat(Vec3 v) { return {v.x, 0, v.z}; }

// The point of the closed path nearest to p.
PathPoint Nearest(const std::vector<Vec3>& path, Vec3 p) {
  // The path must not be empty; Steer makes sure of that.
  PathPoint best{0, 0, path[0]};
  float bestD = 1e30f;
  for (size_t i = 0; i < path.size(); ++i) {
    Vec3 a = Flat(path[i]), b = Flat(path[(i + 1) % path.size()]);
    Vec3 ab = b - a;
    float len2 = engine::Dot(ab, ab);
    // Projects p onto the segment and clamps to its ends. From (0,0,0) to (10,0,0) with p at
    // (3,0,4), t is 30 / 100 = 0.3 and the distance is 4. Coinciding points give t = 0 instead of
    // a division by zero.
    float t = len2 > 1e-6f ? engine::Clamp(engine::Dot(Flat(p) - a, ab) / len2, 0, 1) : 0;
    Vec3 q = a + ab * t;
    float d = engine::Distance(q, Flat(p));
    if (d < bestD) {
      bestD = d;
      best = {i, t, q};
    }
  }
  return best;
}

// Walks `distance` metres along the closed path from a point on it.
PathPoint Advance(const std::vector<Vec3>& path, PathPoint from, float distance) {
  // With 10 m segments, starting at t = 0.5 and walking 12 m, 5 m finish the first segment and the
  // other 7 m end at t = 0.7 on the next.
  size_t i = from.segment;
  float t = from.t;
  // Bounds the walk to four rounds of the path; past that the starting point is returned.
  for (size_t guard = 0; guard < path.size() * 4; ++guard) {
    Vec3 a = Flat(path[i]), b = Flat(path[(i + 1) % path.size()]);
    float len = engine::Distance(a, b);
    float left = len * (1 - t);
    if (distance <= left || len < 1e-4f) {
      float nt = len > 1e-4f ? t + distance / len : 0;
      return {i, nt, a + (b - a) * nt};
    }
    distance -= left;
    i = (i + 1) % path.size();
    t = 0;
  }
  return from;
}

// Forward (0,0,1) to right (1,0,0) gives atan2(1, 0), a quarter turn to the right. The vectors
// need not have length 1, as atan2 depends on their ratio alone.
float SignedAngle(Vec3 from, Vec3 to) {
  // Positive when `to` lies to the right of `from` (x right, z forward, y up).
  return std::atan2(from.z * to.x - from.x * to.z, from.x * to.x + from.z * to.z);
}

}  // namespace

// Works from its arguments alone and keeps no state between frames. A path of fewer than two
// points gives a default Drive.
AutoPlayer::Drive AutoPlayer::Steer(const std::vector<Vec3>& path, Vec3 position, Vec3 forward, float speed) {
  Drive d;
  if (path.size() < 2) return d;
  PathPoint here = Nearest(path, position);
  // The aim lies further ahead at speed: 5 m when standing, 14 m at 20 m/s and at most 26 m.
  float look = engine::Clamp(5 + speed * 0.45f, 5, 26);
  PathPoint aim = Advance(path, here, look);
  float angle = SignedAngle(Flat(forward), Flat(aim.point - position));
  // Full tilt is reached at 1 / 2.2 = 0.45 rad, about 26 degrees off the aim; 0.1 rad gives 0.22.
  d.tilt = engine::Clamp(angle * 2.2f, -1, 1);
  // The fastest speed from which every bend ahead can still be taken: each path corner allows
  // sqrt(grip / curvature), and braking at kBrake buys sqrt(v^2 + 2 kBrake s) of distance s.
  constexpr float kGrip = 9.0f;   // m/s^2 of sideways grip the autopilot trusts
  constexpr float kBrake = 7.0f;  // m/s^2 of braking it counts on
  // This cap holds when no bend lies within the horizon.
  float allowed = 90;
  // Bends are examined over the braking distance to a stop plus 20 m: at 28 m/s that is 20 + 784 /
  // 14 = 76 m.
  float horizon = 20 + speed * speed / (2 * kBrake);
  size_t n = path.size();
  // Starts negative by the part of the segment already driven, so adding the whole segment gives
  // the way left to its corner. On a 40 m segment at t = 0.25, s goes from -10 to 30.
  float s = -here.t * engine::Distance(Flat(path[here.segment]), Flat(path[(here.segment + 1) % n]));
  for (size_t k = 1; k <= n && s < horizon; ++k) {
    Vec3 p0 = Flat(path[(here.segment + k - 1) % n]), p1 = Flat(path[(here.segment + k) % n]),
         p2 = Flat(path[(here.segment + k + 1) % n]);
    s += engine::Distance(p0, p1);
    // The heading change at p1, spread over half of both neighbouring segments, stands for the
    // curvature turn / span.
    float turn = std::fabs(SignedAngle(engine::Normalize(p1 - p0), engine::Normalize(p2 - p1)));
    float span = 0.5f * (engine::Distance(p0, p1) + engine::Distance(p1, p2));
    // Near-straight corners set no limit, and skipping them avoids dividing by almost zero. Their
    // length is already in s.
    if (turn < 1e-3f || span < 1e-3f) continue;
    float corner = std::sqrt(kGrip * span / turn);
    // A turn of 0.5 rad over a 20 m span allows sqrt(9 * 20 / 0.5) = 19 m/s at the corner; 30 m
    // before it, sqrt(360 + 2 * 7 * 30) = 27.9 m/s. The strictest bend wins.
    allowed = std::min(allowed, std::sqrt(corner * corner + 2 * kBrake * std::max(0.0f, s)));
  }
  // The 5% margin leaves small overshoots unbraked. The second test brakes when the car points
  // more than about 52 degrees away from its aim at speed.
  d.brake = speed > allowed * 1.05f || (std::fabs(angle) > 0.9f && speed > 10);
  return d;
}

AutoPlayer::AutoPlayer(engine::Engine& engine, AutoplaySettings settings) : e_(engine), settings_(std::move(settings)) {
  // Reads the member, since the parameter has been moved from. The player then starts out in Done.
  if (settings_.levels.empty()) Stop("no levels to race");
}

AutoPlayer::~AutoPlayer() = default;

void AutoPlayer::TrackLaps(const kalo::RaceManager& rm, double raceSeconds) {
  int laps = rm.myCar ? rm.myCar->currentLap : 0;
  for (; lapsSeen_ < laps; ++lapsSeen_) {
    lapSeconds_.push_back(raceSeconds - lastLapEnd_);
    lastLapEnd_ = raceSeconds;
  }
}

// Lost races count as finished.
bool AutoPlayer::allFinished() const { return !anyUnfinished_ && !fault_; }

// The same seed always leads to the same next one, so the first seed fixes the whole chain.
uint64_t AutoPlayer::NextRaceSeed(uint64_t seed) {
  // SplitMix64's finaliser, cut to 32 bits so that a seed stays easy to type back in.
  uint64_t z = seed + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z = (z ^ (z >> 31)) & 0xffffffffu;
  return z ? z : 1;
}

void AutoPlayer::SeedNextRace() {
  // The first race takes the run's seed unchanged, so a race's logged seed can be given as --seed
  // to start a run with it.
  raceSeed_ = anySeeded_ ? NextRaceSeed(raceSeed_) : settings_.seed;
  anySeeded_ = true;
  e_.random().Seed(raceSeed_);
  e_.log().Info("Race seed " + std::to_string(raceSeed_));
}

// Also serves for a race under way: with neither flag set it is recorded as not finished. Without
// a race manager just the seed and the coins are filled in.
RaceRecord AutoPlayer::RecordRace(bool won, bool lost) const {
  const kalo::RaceManager* rm = race_.Get();
  const kalo::RaceUI* ui = rm ? rm->raceUI.Get() : nullptr;
  RaceRecord r;
  r.seed = raceSeed_;
  r.coinsBefore = coinsBefore_;
  r.coinsAfter = kalo::GAME::instance ? kalo::GAME::instance->user.coins : 0;
  if (!rm) return r;
  int level = rm->levelID;
  // The level is counted from 1 for people, levelIndex from 0 for code.
  r.level = level + 1;
  r.levelIndex = level;
  r.track = rm->trackNumber;
  r.car = rm->myCar ? rm->myCar->carName : "";
  r.finished = won || lost;
  r.won = won;
  r.place = won ? 1 : (lost ? rm->myCarEndPosition : rm->currentPosition);
  r.fieldSize = rm->totalOpponentCars + 1;
  if (ui) {
    r.raceSeconds = ui->RaceSeconds();
    r.timerLabel = ui->textTimer ? ui->textTimer->text : "";
  }
  for (const kalo::FieldPlace& f : rm->Field()) {
    bool player = f.car->carType == kalo::Car::UserType::PLAYER;
    r.field.push_back({f.car->carName, player ? "player" : "computer", f.place, f.seconds});
    // For an unfinished race the place comes from the field list, so that both agree within the
    // record.
    if (player && !won && !lost) r.place = f.place;
  }
  r.lapSeconds = lapSeconds_;
  // The cars' own counts: their controllers' set-backs, and the computer drivers' returns to the path.
  const Object* mine = rm->playerCarObject.Get();
  // Starts from the autopilot's own presses of the reset button; the loop adds what the car's
  // components counted.
  r.playerSetBacks = resetPresses_;
  for (const kalo::CarRef& c : rm->raceCars) {
    const Object* o = c->thisCarObject.Get();
    if (!o) continue;
    int n = 0;
    if (auto* controller = o->GetComponent<engine::CarController>()) n += controller->setBacks();
    if (auto* driver = o->GetComponent<engine::ComputerDriver>()) n += driver->resets();
    (o == mine ? r.playerSetBacks : r.computerSetBacks) += n;
  }
  return r;
}

// Does nothing once the player is done. In the result phase the race is already in races_, so it
// is not added twice. A cut is no fault and leaves allFinished() as it was.
void AutoPlayer::Cut(std::string reason) {
  if (phase_ == Phase::Done) return;
  if (phase_ == Phase::Racing && race_) {
    RaceRecord r = RecordRace(false, false);
    races_.push_back(r);
    if (onRace) onRace(r);
  }
  Stop(std::move(reason), /*fault=*/false);
}

// A fault sticks: a later stop without one does not clear it. Both fingers are lifted so that no
// input stays held after the player has ended.
void AutoPlayer::Stop(std::string reason, bool fault) {
  stopReason_ = std::move(reason);
  fault_ = fault_ || fault;
  phase_ = Phase::Done;
  e_.input().ReleasePointer(kThumb);
  e_.input().ReleasePointer(kTapFinger);
}

// Gives null when the panel or the button is not shown; Press accepts that and reports false, so
// the two can be chained.
Object* AutoPlayer::FindButton(const char* panel, const char* button) const {
  Object* p = e_.Find(panel);
  return p ? FindShown(*p, button) : nullptr;
}

// One tap takes two calls with the same button: the first puts the finger down and returns false,
// the second lifts it and returns true. Callers therefore act on true, when the tap is complete.
bool AutoPlayer::Press(Object* button) {
  if (!button) {
    pressing_.Reset();
    return false;
  }
  engine::Input& in = e_.input();
  if (pressing_.Get() != button) {
    pressing_ = button;
    pressStage_ = 0;
  }
  if (pressStage_ == 0) {
    // A finger touches what is on screen at that spot: a button off screen or under something else cannot be
    // pressed, and the run says so rather than reaching it some other way.
    engine::Vec2 at = e_.widgets().ScreenRect(*button).Center();
    bool onScreen = at.x >= 0 && at.y >= 0 && at.x <= e_.screenWidth() && at.y <= e_.screenHeight();
    if (!onScreen || e_.widgets().ButtonAt(at) != button->GetComponent<engine::Button>()) {
      // Counts failed attempts since the last press that worked, which gives a panel still moving
      // into place some frames before the run stops.
      if (++unpressable_ > kSettleFrames) {
        Stop(button->name() + " cannot be pressed where it stands on a " + std::to_string(e_.screenWidth()) + "x" +
             std::to_string(e_.screenHeight()) + " screen");
      }
      return false;
    }
    unpressable_ = 0;
    in.PressPointer(at, kTapFinger);
    pressStage_ = 1;
    return false;
  }
  // The button may have moved since the finger went down; following it makes the release land on
  // it.
  in.MovePointer(e_.widgets().ScreenRect(*button).Center(), kTapFinger);
  in.ReleasePointer(kTapFinger);
  pressing_.Reset();
  pressStage_ = 0;
  idleFrames_ = 3;  // let the panels answer before the next press
  return true;
}

// The highest id counts as the best car. The search starts from the current car, so it never steps
// down. With car 1, 500 coins, car 3 at 400 and car 4 at 900, the answer is 3.
int AutoPlayer::BestAffordableCar() const {
  auto* data = kalo::GameData::instance.Get();
  auto* game = kalo::GAME::instance.Get();
  if (!data || !game) return 0;
  int best = game->user.currentCarId;
  for (auto& car : data->cars) {
    bool owned = std::any_of(game->user.carsOwned.begin(), game->user.carsOwned.end(),
                             [&](const kalo::CarRef& c) { return c->id == car->id; });
    if ((owned || car->carPrice <= game->user.coins) && car->id > best) best = car->id;
  }
  return best;
}

void AutoPlayer::BeforeFrame() {
  if (phase_ == Phase::Done) return;
  // Idle frames hold back every phase alike and leave the input as it is.
  if (idleFrames_ > 0) {
    --idleFrames_;
    return;
  }
  switch (phase_) {
    case Phase::Menu:
      MenuStep();
      break;
    case Phase::Racing:
      RaceStep();
      break;
    case Phase::Result:
      ResultStep();
      break;
    case Phase::Done:
      break;
  }
}

void AutoPlayer::MenuStep() {
  // A race scene has been loaded: drive once its manager has spawned the player's car.
  if (auto* rm = e_.FindComponent<kalo::RaceManager>()) {
    if (rm->playerCarObject) {
      race_ = rm;
      phase_ = Phase::Racing;
      raceStart_ = e_.clock().gameTime;
      path_.clear();
      lastMoving_ = lastReset_ = raceStart_;
      resetPresses_ = 0;
      lapSeconds_.clear();
      lapsSeen_ = 0;
      lastLapEnd_ = 0;
      coinsBefore_ = kalo::GAME::instance ? kalo::GAME::instance->user.coins : 0;
    }
    return;
  }
  // An advert or another overlay covering the menus is closed first.
  struct Overlay {
    const char* root;
    const char* close;
  };
  using engine::services::LocalGamesService;
  for (Overlay overlay : {Overlay{LocalGamesService::kOverlayName, LocalGamesService::kCloseButtonName},
                          Overlay{engine::LocalShareDialog::kOverlayName, engine::LocalShareDialog::kCloseButtonName}})
    if (Object* o = e_.Find(overlay.root))
      if (Object* close = FindShown(*o, overlay.close)) {
        Press(close);
        return;
      }
  if (Object* panel = e_.Find(kalo::names::kPANEL_LEVELSELECTION)) {
    auto* levels = panel->GetComponentInChildren<kalo::UI_LevelSelection>();
    if (!levels) levels = e_.FindComponent<kalo::UI_LevelSelection>();
    if (!levels) return;
    int want = CurrentLevel();
    if (levels->currentLevel != want) {
      Press(FindShown(*panel, levels->currentLevel < want ? kalo::names::kButtonNext : kalo::names::kButtonPrevious));
      return;
    }
    if (!kalo::UI_LevelSelection::IsUnlocked(e_.settings(), want)) {
      Stop("LEVEL " + std::to_string(want + 1) + " is locked");
      return;
    }
    if (Press(FindButton(kalo::names::kPANEL_BOTTOM, kalo::names::kButtonRace))) SeedNextRace();
    return;
  }
  if (Object* panel = e_.Find(kalo::names::kPANEL_CARSELECTION)) {
    auto* cars = e_.FindComponent<kalo::UI_CarSelection>();
    auto* game = kalo::GAME::instance.Get();
    if (!cars || !game) return;
    int want = BestAffordableCar();
    if (cars->currentCar != want) {
      Press(FindShown(*panel, kalo::names::kButtonNext));
      return;
    }
    if (game->user.currentCarId != want) {
      Press(FindButton(kalo::names::kPANEL_BOTTOM, kalo::names::kButtonBuyCar));
      return;
    }
    Press(FindButton(kalo::names::kPANEL_BOTTOM, kalo::names::kButtonRace));
    return;
  }
  if (e_.Find(kalo::names::kPANEL_MAIN)) {
    Press(FindButton(kalo::names::kPANEL_BOTTOM, kalo::names::kButtonRace));
    return;
  }
  // Some other panel is open: step back.
  if (Object* back = FindButton(kalo::names::kPANEL_BOTTOM, kalo::names::kButtonBack)) Press(back);
}

void AutoPlayer::RaceStep() {
  kalo::RaceManager* rm = race_.Get();
  kalo::RaceUI* ui = rm ? rm->raceUI.Get() : nullptr;
  Object* car = rm ? rm->playerCarObject.Get() : nullptr;
  engine::Input& in = e_.input();
  if (!rm || !ui || !car) {
    phase_ = Phase::Menu;
    return;
  }
  double elapsed = e_.clock().gameTime - raceStart_;
  TrackLaps(*rm, ui->RaceSeconds());
  bool won = ui->wonPanel && ui->wonPanel->activeInHierarchy();
  bool lost = ui->lostPanel && ui->lostPanel->activeInHierarchy();
  if (won || lost || elapsed > settings_.raceLimitSeconds) {
    in.ReleasePointer(kThumb);
    // A tap on nitro or reset cut short by the finish lifts its finger too: a finger still down would go on
    // to the result panel's button without touching it anew, and the panel would take no press.
    in.ReleasePointer(kTapFinger);
    pressing_.Reset();
    pressStage_ = 0;
    in.acceleration.x = 0;
    RaceRecord r = RecordRace(won, lost);
    races_.push_back(r);
    if (onRace) onRace(r);
    if (!r.finished) {
      anyUnfinished_ = true;
      Stop("LEVEL " + std::to_string(r.level) + " was not finished within " +
           std::to_string(static_cast<int>(settings_.raceLimitSeconds)) + " s");
      return;
    }
    phase_ = Phase::Result;
    resultShown_ = e_.clock().gameTime;
    idleFrames_ = 10;
    return;
  }

  // A tap on a race button (nitro, reset) takes the pointer for two frames.
  if (Object* tapping = pressing_.Get()) {
    Press(tapping);
    return;
  }
  auto* controller = car->GetComponent<engine::CarController>();
  float speed = controller ? std::fabs(controller->forwardSpeed()) : 0;
  if (speed > 1.5f) lastMoving_ = e_.clock().gameTime;
  bool released = elapsed > 4.5;
  if (released && e_.clock().gameTime - lastMoving_ > 4 && e_.clock().gameTime - lastReset_ > 6) {
    lastReset_ = e_.clock().gameTime;
    if (Object* reset = e_.Find(kalo::names::kButtonReset)) {
      ++resetPresses_;
      in.ReleasePointer(kThumb);
      pressing_ = reset;
      pressStage_ = 0;
      return;
    }
  }
  if (path_.size() != rm->waypoints.size()) {
    path_.clear();
    for (auto& w : rm->waypoints)
      if (Object* o = w.Get()) path_.push_back(o->Position());
  }
  Drive d = Steer(path_, car->Position(), car->Forward(), speed);
  in.acceleration.x = d.tilt;
  if (e_.clock().frame % 300 == 0) {
    Vec3 p = car->Position();
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "Autopilot at %.0f s: speed %.1f m/s at (%.1f, %.1f, %.1f), tilt %.2f%s, lap %d, waypoint %d",
                  elapsed, speed, p.x, p.y, p.z, d.tilt, d.brake ? ", braking" : "",
                  rm->myCar ? rm->myCar->currentLap : -1, rm->myCar ? rm->myCar->currentWaypoint : -1);
    e_.log().Debug(buf);
  }
  if (released && ui->NitroUsable() && !ui->isNOSOn && ui->nosValue > 0.35f && !d.brake && std::fabs(d.tilt) < 0.15f &&
      speed > 12) {
    // The other thumb taps nitro; the gas stays held.
    if (engine::Button* nos = ui->buttonNOS.Get(); nos && nos->object().activeInHierarchy()) {
      pressing_ = &nos->object();
      pressStage_ = 0;
      return;
    }
  }
  // Gas at the lower right, brake at the lower left, as a thumb would.
  float w = static_cast<float>(e_.screenWidth()), h = static_cast<float>(e_.screenHeight());
  engine::Vec2 at = d.brake ? engine::Vec2{w * 0.12f, h * 0.06f} : engine::Vec2{w * 0.88f, h * 0.06f};
  in.PressPointer(at, kThumb);
}

void AutoPlayer::ResultStep() {
  if (Object* leave = leaveButton_.Get()) {
    if (Press(leave)) {
      // Next level and retry load a race straight from the panel.
      if (leave->name() != kalo::names::kButtonHome) SeedNextRace();
      leaveButton_.Reset();
      phase_ = Phase::Menu;
    }
    return;
  }
  kalo::RaceManager* rm = race_.Get();
  kalo::RaceUI* ui = rm ? rm->raceUI.Get() : nullptr;
  if (!ui) {
    phase_ = Phase::Menu;
    return;
  }
  // The panel's card shows after the finish moment.
  for (engine::Object* shown : {ui->wonPanel.Get(), ui->lostPanel.Get()}) {
    Object* card = shown && shown->activeSelf() ? shown->FindChild(kalo::names::kCard) : nullptr;
    if (card && !card->activeSelf() && e_.clock().gameTime - resultShown_ < kResultWaitSeconds) return;
  }
  // The rest of the field races on behind the panel: the report takes the times of those that finish soon.
  if (rm->raceWinners.size() < rm->raceCars.size() && e_.clock().gameTime - resultShown_ < settings_.fieldWaitSeconds)
    return;
  RaceRecord now = RecordRace(races_.back().won, !races_.back().won);
  races_.back().field = now.field;
  races_.back().computerSetBacks = now.computerSetBacks;
  races_.back().playerSetBacks = now.playerSetBacks;
  const RaceRecord& last = races_.back();
  int currentCar = kalo::GAME::instance ? kalo::GAME::instance->user.currentCarId : 0;
  bool betterCar = BestAffordableCar() != currentCar;
  Object* panel = nullptr;
  const char* button = kalo::names::kButtonHome;
  if (last.won) {
    ++levelCursor_;
    triesOnLevel_ = 0;
    if (levelCursor_ >= settings_.levels.size()) {
      phase_ = Phase::Done;
      return;
    }
    // The panel's next-level button when the run goes on to that level with the same car; the menus
    // otherwise, to buy a car or pick another level.
    panel = ui->wonPanel.Get();
    if (CurrentLevel() == last.levelIndex + 1 && !betterCar) button = kalo::names::kButtonNextLevel;
  } else {
    if (++triesOnLevel_ >= settings_.tries) {
      Stop("LEVEL " + std::to_string(last.level) + " was not won in " + std::to_string(settings_.tries) + " races",
           /*fault=*/false);
      return;
    }
    panel = ui->lostPanel.Get();
    if (!betterCar) button = kalo::names::kButtonRestart;
  }
  if (settings_.throughMenus) button = kalo::names::kButtonHome;
  Object* target = panel ? FindShown(*panel, button) : nullptr;
  if (!target && panel) target = FindShown(*panel, kalo::names::kButtonHome);
  if (!target) {
    Stop(std::string("the result panel has no ") + button);
    return;
  }
  leaveButton_ = target;
}

}  // namespace app
