// The renderer's quality preset in a windowed run: the command line's for this run, else the one stored
// under "Kalo_Quality" (0 low, 1 medium, 2 high), else, on the first start, one picked from a short
// measurement of the device's first frames and then stored. A preset stored while the game runs (by a
// settings panel) takes over within a second.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/player_settings.h"
#include "platform/engine/engine.h"
#include "platform/render/display_fit.h"
#include "platform/render/quality.h"

namespace app {

// The player's settings panel writes the key; a value it cannot read shows as its default.
inline constexpr const char* kQualityKey = kalo::PlayerSettings::kQualityKey;
inline constexpr engine::Quality kDefaultQuality = static_cast<engine::Quality>(kalo::PlayerSettings::kQualityDefault);

/// What the store holds under kQualityKey.
struct StoredQuality {
  bool present = false;
  std::optional<engine::Quality> quality;  ///< empty when the value is not 0, 1 or 2
  std::string shown;                       ///< the value as stored, for messages
  bool operator==(const StoredQuality&) const = default;
};
StoredQuality ReadStoredQuality(engine::SettingsStore& store);

class QualityKeeper {
 public:
  /// Frames left out of the first start's measurement (shaders, first uploads) and frames measured.
  static constexpr int kWarmUpFrames = 10;
  static constexpr int kMeasuredFrames = 30;
  /// Frames between looks at the stored preset.
  static constexpr int kPollFrames = 60;

  /// commandLine: --quality's value ("low", "medium", "high") or empty. A bad stored value gives the
  /// default with one error line.
  QualityKeeper(engine::Engine& engine, const std::string& commandLine);

  /// The preset to draw the first frame with.
  engine::Quality current() const { return current_; }
  /// Whether the first frames are being measured (the backend should then wait for the GPU each frame).
  bool measuring() const { return measuring_; }
  /// After each frame, with that frame's time in milliseconds from the game's tick to the GPU finishing
  /// (the swap left out). Returns a preset to apply from the next frame on, if it changed.
  std::optional<engine::Quality> AfterFrame(double frameMs);
  /// The measurement's median, once done (0 before).
  double measuredMs() const { return measuredMs_; }

 private:
  void Complain(const StoredQuality& s);

  engine::Engine& engine_;
  engine::Quality current_ = kDefaultQuality;
  bool measuring_ = false;
  int frames_ = 0;
  std::vector<double> samples_;
  double measuredMs_ = 0;
  StoredQuality lastStored_;
};

/// Where the renderer's speed is kept: 0 normal, 1 slow (a software renderer, or one measured slow).
inline constexpr const char* kRendererSpeedKey = "Kalo_RendererSpeed";

/// How fast the device draws, for the number of pixels it is given (engine::CanvasPixelRatio): the stored
/// speed, else, on the first start, slow for a software renderer known by its name, else one measured
/// over the first frames (drawn at the normal speed's pixels) and then stored. A bad stored value is taken
/// as normal with one error line and left as it is.
class RendererSpeedKeeper {
 public:
  static constexpr int kWarmUpFrames = 10;
  static constexpr int kMeasuredFrames = 30;
  /// Frames slower than this (the median) on the first start mean a slow renderer: the menu, which costs
  /// less than a race, would not keep 25 frames a second.
  static constexpr double kSlowFrameMs = 40;

  RendererSpeedKeeper(engine::Engine& engine, const std::string& rendererName);
  engine::RendererSpeed current() const { return current_; }
  bool measuring() const { return measuring_; }
  /// After each frame, with the time from the frame before's start to this one's (ms). Returns the speed
  /// when the measurement changed it.
  std::optional<engine::RendererSpeed> AfterFrame(double periodMs);

 private:
  void Store();

  engine::Engine& engine_;
  engine::RendererSpeed current_ = engine::RendererSpeed::Normal;
  bool measuring_ = false;
  int frames_ = 0;
  std::vector<double> samples_;
};

}  // namespace app
