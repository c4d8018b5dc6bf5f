// The platform's games service: its leaderboard screen. A local stand-in shows a simple overlay.
#pragma once

#include "platform/engine/engine.h"

namespace engine::services {

class GamesService {
 public:
  virtual ~GamesService() = default;
  /// Shows the service's leaderboard screen over the game (no particular leaderboard named).
  virtual void ShowLeaderboardUI() = 0;
};

/// Shows an overlay with a title, a short note and a close button in the current scene.
class LocalGamesService : public GamesService {
 public:
  /// The leaderboard overlay's root and the close button in its window, which tests and tools look for.
  static constexpr const char* kOverlayName = "Leaderboard Overlay";
  static constexpr const char* kCloseButtonName = "Close";

  explicit LocalGamesService(Engine& engine) : engine_(engine) {}
  void ShowLeaderboardUI() override;
  /// The overlay's root while it is on screen.
  Object* overlay() const { return overlay_.Get(); }
  int timesShown() const { return timesShown_; }
  void CloseOverlay();

 private:
  Engine& engine_;
  Weak<Object> overlay_;
  int timesShown_ = 0;
};

}  // namespace engine::services
