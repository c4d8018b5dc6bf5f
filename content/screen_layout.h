// Layouts that follow the screen's shape: a canvas fitted to landscape or portrait, the frame a layout
// arranges its widgets in (safe area, fingertip size), and helpers that place widgets and fit text.
#pragma once

#include <functional>

#include "platform/engine/engine.h"
#include "platform/engine/text.h"

namespace content {

/// The screen as a layout sees it, in canvas units (a touch target of `touch` units is at least a fingertip).
struct ScreenFrame {
  bool portrait = false;
  float scale = 1;              ///< pixels per unit
  float width = 0, height = 0;  ///< the whole screen, units
  engine::Rect safe;            ///< the safe area less a margin, units from the bottom-left
  float touch = 150;            ///< side of the smallest touch target, units
  float top() const { return safe.y + safe.height; }
  float right() const { return safe.x + safe.width; }
};

/// Landscape layouts are made for at least 1440 x 1080 units (4:3), portrait ones for at least 1080 x 1920
/// (9:16); a screen takes the one that shows its layout larger.
inline constexpr engine::Vec2 kLandscapeFrame{1440, 1080};
inline constexpr engine::Vec2 kPortraitFrame{1080, 1920};
/// Units between the safe area's edge and the nearest widget.
inline constexpr float kMargin = 24;
/// The touch target a layout is drawn for; bigger on screens whose pixels are unusually dense.
inline constexpr float kTouchUnits = 150;

/// Chooses landscape or portrait for the engine's screen and sets the canvas to it.
ScreenFrame FitCanvas(engine::Engine& e, engine::Canvas& canvas);

/// Arranges the widgets under its object's canvas every frame, so that a new screen size, a shown or hidden
/// button or a new text are laid out before the next frame is drawn and pressed.
class ScreenLayout : public engine::Component {
 public:
  std::function<void(const ScreenFrame&)> arrange;
  /// Fits the canvas and runs `arrange` now.
  void Arrange();
  const ScreenFrame& frame() const { return frame_; }

 protected:
  void OnEnable() override { Arrange(); }
  void OnLateFrame() override { Arrange(); }

 private:
  ScreenFrame frame_;
};

/// Places a widget by its rectangle in its parent's units, from the parent's bottom-left corner.
void Place(engine::Object& widget, engine::Rect r);
void Place(const engine::Weak<engine::Object>& widget, engine::Rect r);
/// Places a widget and, when it carries a label and `fontSize` is given, fits the label's text at that design
/// size into it. A widget that does not show is left where it was (the layout places it in the frame it shows).
void Put(const engine::Weak<engine::Object>& widget, engine::Rect r, const ScreenFrame& frame, float fontSize = 0);
/// Places a button and fits its caption (the label of its child "Text") at `fontSize` into it, `margin` units
/// narrower; left where it was while it does not show.
void PutButton(const engine::Weak<engine::Object>& button, engine::Rect r, const ScreenFrame& frame, float fontSize,
               float margin);
/// A rectangle of the given size centred on a point.
engine::Rect Centered(engine::Vec2 centre, engine::Vec2 size);

/// Sets the label's size: `designSize` when its text fits a box of `box` units at it, else the largest that
/// fits (not below 60% of the design, where the box must grow instead).
void FitText(engine::Label& label, float designSize, engine::Vec2 box, const ScreenFrame& frame);

/// The engine's text measure (an estimate when the platform installed none).
const engine::TextMeasure& MeasureOf(engine::Engine& e);

}  // namespace content
