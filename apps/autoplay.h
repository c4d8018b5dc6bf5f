// A scripted player that plays the real game through the inputs a person gives: it presses the menus'
// buttons by object name, buys the best car it can afford, drives with the pointer and tilt, fires nitro,
// and moves on through the result panels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/autoplay_report.h"
#include "platform/engine/engine.h"

namespace kalo {
class RaceManager;
}

namespace app {

struct AutoplaySettings {
  std::vector<int> levels;        ///< catalog indices, raced in order
  int tries = 3;                  ///< races per level before the run gives up
  double raceLimitSeconds = 600;  ///< game time a race may take before it counts as not finished
  /// Seed of the first race; each later race is dealt with a seed drawn from the one before, and the report
  /// names it, so `--autoplay L --seed S` deals that race again.
  uint64_t seed = 1;
  /// Leave every result panel by its home button and choose the next race in the menus.
  bool throughMenus = false;
  /// After the player's finish, how long the run stays on the result panel for the rest of the field to
  /// finish, so that their times go into the report too.
  double fieldWaitSeconds = 15;
};

class AutoPlayer {
 public:
  /// Two thumbs, as a player holds a phone: one on the pedals, the other taps buttons (pointer ids).
  static constexpr int64_t kThumb = 1;
  static constexpr int64_t kTapFinger = 2;

  AutoPlayer(engine::Engine& engine, AutoplaySettings settings);
  ~AutoPlayer();
  AutoPlayer(const AutoPlayer&) = delete;
  AutoPlayer& operator=(const AutoPlayer&) = delete;

  /// Sets this frame's input; call before every Engine::Tick.
  void BeforeFrame();
  bool done() const { return phase_ == Phase::Done; }
  const std::vector<RaceRecord>& races() const { return races_; }
  /// Every race finished (none hit the time limit) and nothing cut the run short but a level it could not win.
  bool allFinished() const;
  /// Why the run ended early, if it did.
  const std::string& stopReason() const { return stopReason_; }
  /// Ends the run from outside (a time limit, a closed window): a race being driven is recorded as not
  /// finished.
  void Cut(std::string reason);
  /// The seed a race after one dealt with `seed` gets.
  static uint64_t NextRaceSeed(uint64_t seed);
  /// Called with each race as soon as its result is known.
  std::function<void(const RaceRecord&)> onRace;

  // The driving rule, kept pure so tests can check it: steering tilt (-1..1) and whether to brake, for a
  // car at `position` heading `forward` at `speed` m/s along the closed path.
  struct Drive {
    float tilt = 0;
    bool brake = false;
  };
  static Drive Steer(const std::vector<engine::Vec3>& path, engine::Vec3 position, engine::Vec3 forward, float speed);

 private:
  enum class Phase { Menu, Racing, Result, Done };
  void MenuStep();
  void RaceStep();
  void ResultStep();
  /// Ends the run; `fault` marks a reason other than a level the player could not win.
  void Stop(std::string reason, bool fault = true);
  /// Presses and releases the pointer over the named shown button; true on the frame the click lands.
  bool Press(engine::Object* button);
  engine::Object* FindButton(const char* panel, const char* button) const;
  int CurrentLevel() const { return settings_.levels[levelCursor_]; }
  /// Deals the next race: reseeds the game's random source just before the click that loads the race.
  void SeedNextRace();
  /// The race being driven as the report keeps it.
  RaceRecord RecordRace(bool won, bool lost) const;
  int BestAffordableCar() const;
  /// Notes the player's laps that closed since the last frame.
  void TrackLaps(const kalo::RaceManager& rm, double raceSeconds);

  engine::Engine& e_;
  AutoplaySettings settings_;
  Phase phase_ = Phase::Menu;
  size_t levelCursor_ = 0;
  int triesOnLevel_ = 0;
  std::vector<RaceRecord> races_;
  std::string stopReason_;
  bool anyUnfinished_ = false;
  bool fault_ = false;

  // Pointer script: press on one frame, release on the next.
  engine::Weak<engine::Object> pressing_;
  int pressStage_ = 0;
  engine::Weak<engine::Object> leaveButton_;  // the result panel's button being pressed
  int idleFrames_ = 0;
  int unpressable_ = 0;  // frames the button to press could not be reached
  /// Frames a button may take to reach its place (a layout settles in a frame) before the run gives up on it.
  static constexpr int kSettleFrames = 30;
  double resultShown_ = 0;
  /// Game seconds the result panel's card may take to show.
  static constexpr double kResultWaitSeconds = 10;

  // Race state: the manager of the race being driven, found once when its scene starts.
  engine::Weak<kalo::RaceManager> race_;
  double raceStart_ = 0;
  std::vector<engine::Vec3> path_;  // the race's waypoints, which stand still: read once a race
  int coinsBefore_ = 0;
  uint64_t raceSeed_ = 0;
  bool anySeeded_ = false;
  double lastMoving_ = 0;
  double lastReset_ = 0;
  int resetPresses_ = 0;  // the race's RESET button, pressed by the scripted player
  std::vector<double> lapSeconds_;
  int lapsSeen_ = 0;
  double lastLapEnd_ = 0;
};

}  // namespace app
