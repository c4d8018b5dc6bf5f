// Screen-space widgets laid out by anchors inside a canvas: images, text labels and buttons.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace engine {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
};

/// Screen rectangle in pixels from the bottom-left.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
};

/// Pixels along each edge of the screen that a notch, rounded corners or a system bar may hide.
struct ScreenInsets {
  float left = 0, top = 0, right = 0, bottom = 0;
  constexpr bool operator==(const ScreenInsets&) const = default;
};

/// Root of a widget tree. Layout happens in reference units: the canvas scales them to the screen, by
/// matching its width or height to the reference resolution's (`matchHeight`, 0..1, blends the two), or
/// by fitting the whole reference resolution on the screen.
class Canvas : public Component {
 public:
  enum class ScaleMode {
    MatchWidthOrHeight,
    /// The largest scale at which the whole reference resolution fits on the screen: a layout made for
    /// it has at least that many units in each direction on any screen.
    Fit,
  };
  Vec2 referenceResolution{1920, 1080};
  float matchHeight = 0.5f;
  ScaleMode scaleMode = ScaleMode::MatchWidthOrHeight;
  int sortOrder = 0;
  /// Pixels per reference unit for a screen size.
  float ScaleFor(int screenWidth, int screenHeight) const;
};

/// Placement of a widget inside its parent's rectangle: anchors are fractions of the parent's rectangle,
/// the pivot a fraction of this one, `position` the pivot's offset from the anchor point and `size` the
/// extra size beyond the anchors' span, both in reference units.
class RectLayout : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 position{};
  Vec2 size{100, 100};
};

enum class FillMethod { None, Horizontal, Vertical, Radial360 };

/// A picture (or a plain colour when it has none), optionally filled partly for bars and gauges.
class Image : public Component {
 public:
  std::string picture;  ///< resource path; empty for a plain rectangle
  Color color{};
  FillMethod fillMethod = FillMethod::None;
  float fillAmount = 1;  ///< 0..1
  /// Fill origin: false from the left/bottom/top (radial: clockwise from the top), true reversed.
  bool fillReversed = false;
  float cornerRadius = 0;  ///< reference units
  bool preserveAspect = false;
  /// Whether a pointer on this image stops buttons below it from being clicked.
  bool blocksPointer = true;
};

enum class TextAlign { Left, Center, Right };

class Label : public Component {
 public:
  std::string text;     ///< UTF-8
  float fontSize = 32;  ///< reference units
  Color color{};
  TextAlign align = TextAlign::Center;
  bool bold = false;
};

/// Clicked when the primary pointer is released over it while it is shown and interactable.
class Button : public Component {
 public:
  bool interactable = true;
  /// Closes or steps back from what it stands on: the back key (Escape) presses the topmost such button.
  bool cancel = false;
  std::vector<std::function<void()>> onClick;
  void AddListener(std::function<void()> action) { onClick.push_back(std::move(action)); }
  void RemoveAllListeners() { onClick.clear(); }
  /// Runs the click actions as a real click would.
  void Click();
  bool pressed() const { return pressed_; }

 private:
  friend class WidgetSystem;
  bool pressed_ = false;
};

/// Lays widgets out and turns pointer releases into button clicks.
class WidgetSystem {
 public:
  explicit WidgetSystem(Engine& engine) : engine_(engine) {}
  /// The widget's rectangle on screen in pixels, or an empty rectangle outside any canvas.
  Rect ScreenRect(const Object& widget) const;
  /// Pixels per reference unit of the canvas above the widget (1 outside any canvas).
  float ScaleOf(const Object& widget) const;
  /// A touch target is at least this many CSS pixels wide and high (7 mm, a fingertip).
  static constexpr float kMinTouchTargetCss = 44;
  /// The smallest width and height of a touch target on this screen, pixels (kMinTouchTargetCss scaled by
  /// the engine's screenScale).
  float MinTouchPixels() const;
  /// Every shown widget object, back to front (drawing order).
  std::vector<Object*> DrawOrder() const;
  /// The button that a pointer at this screen point would click, or null.
  Button* ButtonAt(Vec2 point) const;
  /// The topmost shown cancel button that a finger could press (nothing lies over its centre), or null:
  /// what the back key presses, so that a dialog closes before the popup under it, and that before the panel.
  Button* CancelButton() const;
  /// Called once per frame by the engine with the frame's input. Each pointer clicks on its own: a button
  /// is clicked when the pointer that went down on it comes up over it.
  void HandlePointer();

 private:
  struct Press {
    int64_t pointer;
    Weak<Button> button;
  };
  void Unpress(size_t index);
  Engine& engine_;
  std::vector<Press> pressed_;
};

}  // namespace engine
