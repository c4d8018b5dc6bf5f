// How many pixels a device is asked to fill: the drawing buffer's pixels per CSS pixel (a browser's canvas
// is sized by it, so the widgets are drawn sharp at that size) and, beneath it, the share of those pixels
// the 3D scene is drawn at, which follows the measured frame time.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace engine {

/// What the renderer that draws the frames is like. A software renderer (Mesa's llvmpipe, SwiftShader)
/// or a device measured too slow at the first start gets few pixels.
enum class RendererSpeed { Normal = 0, Slow = 1 };

/// Whether a GL_RENDERER string (or a browser's unmasked renderer) names a renderer that rasterises on the
/// CPU.
bool IsSoftwareRenderer(std::string_view rendererName);

/// The speed stored as 0 or 1, if the number is one of those.
std::optional<RendererSpeed> RendererSpeedFromNumber(long long number);

struct CanvasFacts {
  double deviceRatio = 1;  ///< the browser's devicePixelRatio
  double cssWidth = 0;     ///< CSS pixels of the canvas
  double cssHeight = 0;    ///< CSS pixels of the canvas
  RendererSpeed speed = RendererSpeed::Normal;
};

/// Pixels per CSS pixel at most on a phone-sized screen: sharper than that is not seen at arm's length.
inline constexpr double kPhoneRatioCeiling = 1.5;
/// A screen whose shorter side is at most this many CSS pixels is a phone's.
inline constexpr double kPhoneShortSideCss = 600;
/// On a slow renderer: at most one pixel per CSS pixel, and at most this many lines on the shorter side.
inline constexpr double kSlowShortSideLines = 540;
/// Never below this, however large the screen: the text must still read.
inline constexpr double kMinCanvasRatio = 0.5;

/// The drawing buffer's pixels per CSS pixel for a canvas: never above the device's own ratio, at most
/// kPhoneRatioCeiling on a phone, and on a slow renderer at most 1 and at most kSlowShortSideLines lines.
double CanvasPixelRatio(const CanvasFacts& facts);

/// The 3D scene's share of the screen's width and height, stepped by the measured frame time: it steps
/// down when frames take longer than the target and back up when they take clearly less, with a band
/// between the two so that a steady scene keeps its scale. A step is judged over a window of frames (the
/// median, so that a stray slow frame moves nothing); a step back up that had to be taken back is not tried
/// again for a while. Down it may skip steps, as far as the pixels alone would need; up it goes one at a
/// time.
class RenderScaleGovernor {
 public:
  struct Settings {
    std::vector<float> steps{1.0f, 0.85f, 0.72f, 0.6f, 0.5f};  ///< largest first
    double targetMs = 1000.0 / 30;  ///< frames slower than this (the median of a window) step down
    /// Frames faster than this share of the target step back up: the next step up costs up to
    /// (1 / 0.85)^2 = 1.38 times the 3D pixels, so it must fit under the target with room to spare.
    double upShare = 0.65;
    double windowMs = 500;    ///< frame time judged per decision
    int minWindowFrames = 6;  ///< and at least this many frames
    int settleFrames = 2;     ///< frames left out after a change (the new target is made)
    /// No step up for this long after one was taken back (twice as long after the second, and so on).
    double holdAfterBounceMs = 30000;
  };

  RenderScaleGovernor() : RenderScaleGovernor(Settings{}) {}
  explicit RenderScaleGovernor(Settings settings);

  /// After each frame, with the time from the start of the last frame to the start of this one (ms).
  /// Returns true when the scale changed.
  bool AfterFrame(double frameMs);
  float scale() const { return settings_.steps[step_]; }
  int step() const { return step_; }
  /// The median frame time of the last judged window (0 before the first).
  double judgedMs() const { return judgedMs_; }
  /// Back to the largest step, the history forgotten (a new screen size, a new preset).
  void Reset();

 private:
  Settings settings_;
  int step_ = 0;
  std::vector<double> window_;
  double windowSum_ = 0;
  int skip_ = 0;
  double judgedMs_ = 0;
  double sinceUpMs_ = 1e30;  // time since the last step up
  double holdUpMs_ = 0;      // time left in which no step up is tried
  int bounces_ = 0;          // steps up taken back so far: each holds twice as long as the one before
};

}  // namespace engine
