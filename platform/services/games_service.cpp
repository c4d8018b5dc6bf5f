#include "platform/services/games_service.h"

#include "platform/engine/widgets.h"

namespace engine::services {

void LocalGamesService::ShowLeaderboardUI() {
  // Counts requests, including those made while the window is open.
  ++timesShown_;
  if (overlay_) return;  // already on screen
  Object& root = engine_.CreateObject("Leaderboard Overlay");
  auto& canvas = root.AddComponent<Canvas>();
  canvas.sortOrder = 90;
  // A 1080-unit square fits on every screen, portrait or landscape.
  canvas.referenceResolution = {1080, 1080};
  canvas.scaleMode = Canvas::ScaleMode::Fit;
  Object& shade = engine_.CreateObject("Shade", &root);
  auto& shadeLayout = shade.AddComponent<RectLayout>();
  // Anchored to its parent's opposite corners with no size of its own, so it spans the whole
  // canvas behind the window.
  shadeLayout.anchorMin = {0, 0};
  shadeLayout.anchorMax = {1, 1};
  shadeLayout.size = {0, 0};
  shade.AddComponent<Image>().color = {0, 0, 0, 0.7f};

  Object& window = engine_.CreateObject("Window", &root);
  window.AddComponent<RectLayout>().size = {960, 700};
  auto& img = window.AddComponent<Image>();
  img.color = {0.1f, 0.12f, 0.2f, 1};
  img.cornerRadius = 24;

  Object& title = engine_.CreateObject("Title", &window);
  auto& tl = title.AddComponent<RectLayout>();
  // Measured from the window's centre, the title covers 215 to 305, the note -100 to 100 and the
  // button -330 to -170, within the window's 350 either way.
  tl.position = {0, 260};
  tl.size = {880, 90};
  auto& tt = title.AddComponent<Label>();
  tt.text = "Leaderboard";
  tt.fontSize = 64;
  tt.bold = true;

  Object& note = engine_.CreateObject("Note", &window);
  auto& nl = note.AddComponent<RectLayout>();
  nl.size = {880, 200};
  note.AddComponent<Label>().text = "Offline: no scores to show";

  Object& close = engine_.CreateObject("Close", &window);
  auto& cl = close.AddComponent<RectLayout>();
  cl.position = {0, -250};
  cl.size = {360, 160};
  auto& ci = close.AddComponent<Image>();
  ci.color = {0.25f, 0.45f, 0.8f, 1};
  ci.cornerRadius = 20;
  auto& closeButton = close.AddComponent<Button>();
  // The listener keeps a plain this, so the service must live as long as the button can be
  // pressed.
  closeButton.AddListener([this] { CloseOverlay(); });
  closeButton.cancel = true;
  Object& caption = engine_.CreateObject("Text", &close);
  auto& cap = caption.AddComponent<Label>();
  cap.text = "Close";
  cap.fontSize = 52;
  overlay_ = Weak<Object>(&root);
}

// Does nothing if the window is already gone. The other objects hang below the root, so only the
// root is passed to Destroy().
void LocalGamesService::CloseOverlay() {
  if (Object* o = overlay_.Get()) engine_.Destroy(*o);
  overlay_.Reset();
}

}  // namespace engine::services
