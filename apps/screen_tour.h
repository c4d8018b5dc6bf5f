// A walk through every screen of the game on a fresh profile: the main menu, each panel and popup, the
// store's dialog and the leaderboard, then a race with its countdown, pause, finish moment and both result
// panels. Tests look at each screen with the layout audit; the window build photographs them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "apps/app.h"
#include "platform/engine/engine.h"
#include "platform/engine/layout_audit.h"

namespace app {

struct TourStop {
  std::string name;
  /// Brings the game from the previous stop's screen to this one (pressing the buttons a player would).
  std::function<void(engine::Engine&)> enter;
  /// Seconds of real time the screen takes to settle before it is looked at.
  double settleSeconds = 0.6;
  /// A step on the way that is not looked at.
  bool look = true;
  /// The race display is up: the pedals' bottom third takes every touch there.
  bool pedals = false;
  /// The path of an object that shows on this screen, to tell that the tour reached it.
  std::string shows;
};

/// The stops, in order.
std::vector<TourStop> ScreenTour();

/// The layout audit of what is on screen now, with the rules of the stop (the pedal zone in a race), and a
/// fault when the stop's screen is not the one showing.
std::vector<std::string> AuditStop(engine::Engine& e, const TourStop& stop);

/// Walks the stops one after the other: call BeforeFrame before every engine tick.
class TourPlayer {
 public:
  TourPlayer(engine::Engine& e, std::vector<TourStop> stops, std::function<void(const TourStop&)> look);
  void BeforeFrame();
  bool done() const { return next_ >= stops_.size() && !waiting_; }

 private:
  engine::Engine& e_;
  std::vector<TourStop> stops_;
  std::function<void(const TourStop&)> look_;
  size_t next_ = 0;
  bool waiting_ = false;
  double lookAt_ = 0;
};

/// Plays the tour on a backend (see PlayAutoplay): each screen is audited, and photographed into `folder`
/// as "<stop>.png" when the backend draws. Prints every fault; 0 when there were none.
int PlayTour(Game& game, const std::function<void(std::function<void()>)>& installHook,
             const std::function<bool()>& frame, const std::string& folder);

}  // namespace app
