/*
 * Builds an overlay from plain engine objects: a root with its own canvas, a shade across it and a
 * window on top. The window that comes back is the parent to hand to the label and button helpers,
 * so it has to be opened first. No state is kept here between calls.
 */
#include "platform/services/overlay_window.h"

namespace engine::services {

Object& OpenOverlayWindow(Engine& engine, const OverlayWindowSettings& s) {
  Object& root = engine.CreateObject(s.name);
  auto& canvas = root.AddComponent<Canvas>();
  canvas.sortOrder = s.sortOrder;
  canvas.referenceResolution = {1080, 1080};
  canvas.scaleMode = Canvas::ScaleMode::Fit;
  Object& shade = engine.CreateObject("Shade", &root);
  auto& shadeLayout = shade.AddComponent<RectLayout>();
  // Anchors in opposite corners with zero size tie the shade to the canvas's edges instead of
  // giving it an extent of its own.
  shadeLayout.anchorMin = {0, 0};
  shadeLayout.anchorMax = {1, 1};
  shadeLayout.size = {0, 0};
  shade.AddComponent<Image>().color = {0, 0, 0, s.shadeAlpha};

  // Created after the shade because later siblings are drawn over earlier ones; the other order
  // would dim the window too.
  Object& window = engine.CreateObject(kOverlayWindowName, &root);
  window.AddComponent<RectLayout>().size = s.size;
  auto& image = window.AddComponent<Image>();
  image.color = s.color;
  image.cornerRadius = 24;
  return window;
}

Label& OverlayLabel(Engine& engine, Object& window, const char* name, std::string text, Vec2 position, Vec2 size,
                    float fontSize) {
  Object& o = engine.CreateObject(name, &window);
  auto& layout = o.AddComponent<RectLayout>();
  layout.position = position;
  layout.size = size;
  auto& label = o.AddComponent<Label>();
  label.text = std::move(text);
  label.fontSize = fontSize;
  return label;
}

Button& OverlayButton(Engine& engine, Object& window, const char* name, const char* caption, Vec2 position, Vec2 size,
                      Color color, std::function<void()> action, bool cancel) {
  Object& o = engine.CreateObject(name, &window);
  auto& layout = o.AddComponent<RectLayout>();
  layout.position = position;
  layout.size = size;
  auto& image = o.AddComponent<Image>();
  image.color = color;
  image.cornerRadius = 20;
  auto& button = o.AddComponent<Button>();
  // Pressing the button runs the action and nothing else, so an action meant to close the overlay
  // must destroy the root itself.
  button.AddListener(std::move(action));
  button.cancel = cancel;
  Object& text = engine.CreateObject("Text", &o);
  auto& label = text.AddComponent<Label>();
  label.text = caption;
  label.fontSize = 52;
  return button;
}

}  // namespace engine::services
