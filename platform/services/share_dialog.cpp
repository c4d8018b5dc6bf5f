/*
 * Shows a share request as a panel over the game and answers the caller when the panel is closed.
 * ShareLink stores the callback and builds the overlay; Close, reached from the button, from
 * outside or from the next ShareLink, removes the overlay and then calls back.
 */
#include "platform/services/share_dialog.h"

namespace engine {

namespace {

Object& Widget(Engine& e, const char* name, Object& parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pos, Vec2 size) {
  Object& o = e.CreateObject(name, &parent);
  auto& l = o.AddComponent<RectLayout>();
  l.anchorMin = anchorMin;
  l.anchorMax = anchorMax;
  l.position = pos;
  l.size = size;
  return o;
}

// Stretches a line of text across the parent at a height measured from its middle. The width of
// -80 is relative to the anchored span: in the 1000-unit panel it leaves 920. The height follows
// the font, so size 40 gives 64.
Label& Text(Engine& e, const char* name, Object& parent, float y, const std::string& text, float size) {
  Object& o = Widget(e, name, parent, {0, 0.5f}, {1, 0.5f}, {0, y}, {-80, size * 1.6f});
  auto& label = o.AddComponent<Label>();
  label.text = text;
  label.fontSize = size;
  label.color = {0.1f, 0.1f, 0.15f, 1};
  return label;
}

}  // namespace

void LocalShareDialog::ShareLink(const ShareContent& content, std::function<void(ShareResult)> done) {
  // Closing the open dialog first answers its caller with Cancelled; otherwise the new callback
  // would overwrite the old one unanswered.
  if (overlay_) Close();
  last_ = content;
  done_ = std::move(done);
  // Drawn above everything else, in whatever scene is on.
  Object& root = engine_.CreateObject(kOverlayName);
  auto& canvas = root.AddComponent<Canvas>();
  canvas.sortOrder = 1000;
  // A 1080-unit square fits on every screen, portrait or landscape.
  canvas.referenceResolution = {1080, 1080};
  canvas.scaleMode = Canvas::ScaleMode::Fit;
  Object& shade = Widget(engine_, "Shade", root, {0, 0}, {1, 1}, {}, {});
  shade.AddComponent<Image>().color = {0, 0, 0, 0.6f};
  Object& panel = Widget(engine_, "Panel", root, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {1000, 620});
  auto& img = panel.AddComponent<Image>();
  img.color = {0.95f, 0.96f, 0.98f, 1};
  img.cornerRadius = 28;
  Text(engine_, "Text_Heading", panel, 230, "Share (local preview, nothing is sent)", 40).bold = true;
  Text(engine_, "Text_Title", panel, 130, content.title, 44);
  Text(engine_, "Text_Description", panel, 50, content.description, 30);
  Text(engine_, "Text_Link", panel, -30, content.contentLink, 28);
  Text(engine_, "Text_Picture", panel, -90, content.pictureLink, 24);
  Object& close = Widget(engine_, kCloseButtonName, panel, {0.5f, 0}, {0.5f, 0}, {0, 100}, {320, 150});
  auto& ci = close.AddComponent<Image>();
  ci.color = {0.2f, 0.45f, 0.9f, 1};
  ci.cornerRadius = 24;
  auto& closeButton = close.AddComponent<Button>();
  // The listener holds a bare pointer to this dialog, which must therefore outlive the overlay.
  closeButton.AddListener([this] { Close(); });
  closeButton.cancel = true;
  Object& closeText = engine_.CreateObject("Text", &close);
  auto& ct = closeText.AddComponent<Label>();
  ct.text = "Close";
  ct.fontSize = 40;
  overlay_ = Weak<Object>(root);
}

void LocalShareDialog::Close() {
  if (Object* o = overlay_.Get()) engine_.Destroy(*o);
  overlay_.Reset();
  // The callback is taken out and the member cleared before the call, so a callback that shares
  // again keeps its new one, and a second Close answers nobody.
  auto done = std::move(done_);
  done_ = nullptr;
  if (done) done(ShareResult::Cancelled);
}

}  // namespace engine
