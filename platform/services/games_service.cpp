/*
 * Opens and closes the offline leaderboard screen, tracking it through a weak handle to its root
 * object, so whether it counts as open depends on that root still being alive.
 */
#include "platform/services/games_service.h"

#include "platform/engine/widgets.h"
#include "platform/services/overlay_window.h"

namespace engine::services {

void LocalGamesService::ShowLeaderboardUI() {
  // Counts calls that find the overlay already open too.
  ++timesShown_;
  if (overlay_) return;  // already on screen
  Object& window = OpenOverlayWindow(
      engine_,
      {.name = kOverlayName, .sortOrder = 90, .shadeAlpha = 0.7f, .size = {960, 700}, .color = {0.1f, 0.12f, 0.2f, 1}});
  Object& root = *window.parent();
  OverlayLabel(engine_, window, "Title", "Leaderboard", {0, 260}, {880, 90}, 64).bold = true;
  OverlayLabel(engine_, window, "Note", "Offline: no scores to show", {0, 0}, {880, 200}, 32);
  OverlayButton(
      engine_, window, kCloseButtonName, "Close", {0, -250}, {360, 160}, {0.25f, 0.45f, 0.8f, 1},
      [this] { CloseOverlay(); }, true);
  overlay_ = Weak<Object>(&root);
}

void LocalGamesService::CloseOverlay() {
  // Null when nothing is open, so closing twice does nothing.
  if (Object* o = overlay_.Get()) engine_.Destroy(*o);
  overlay_.Reset();
}

}  // namespace engine::services
