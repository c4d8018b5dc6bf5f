// Developer tools: periodic screenshots, and wiping the stored settings.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace kalo {

/// Captures the screen every `timeFactor` seconds of game time and writes each capture as a PNG file into
/// the screenshot folder.
class AutoScreenshot : public engine::Component {
 public:
  /// `encoder` turns captures into PNG files; null where the platform has none (one error line per capture).
  explicit AutoScreenshot(engine::PngEncoder* encoder) : encoder_(encoder) {}

  /// Seconds between screenshots; none is taken unless it is greater than 2.
  float timeFactor = 10;

  /// The folder keys::kScreenshotFolder names; while that is absent, "screenshots/" in the data folder.
  std::string ScreenshotFolder();
  void takeScreenshot();

 protected:
  void OnStart() override;

 private:
  void Capture();
  void Encode();
  void Write(std::vector<uint8_t> png);

  std::shared_ptr<engine::Picture> buffer_;
  engine::PngEncoder* encoder_;
};

/// Wipes the whole settings store when its object starts, and the profile in memory with it.
class deleteplayer : public engine::Component {
 protected:
  void OnStart() override;
};

}  // namespace kalo
