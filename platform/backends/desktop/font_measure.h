// Text measured with the game's font files, as the renderer's font lays glyphs out (the same faces, the same
// whole-pixel sizes, the same kerning), for builds and tests without a renderer.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/text.h"

namespace engine {

class FontFileMeasure : public TextMeasure {
 public:
  FontFileMeasure();
  ~FontFileMeasure() override;
  /// Loads the first readable file of each list; false when no regular face could be read (the measure then
  /// falls back to EstimatedTextMeasure).
  bool Load(const FontFiles& files = {});
  bool loaded() const { return !faces_.empty(); }

  LineMetrics Metrics(bool bold, float pixelHeight) const override;
  float LineWidth(const std::vector<char32_t>& line, bool bold, float pixelHeight) const override;

 private:
  struct Face;
  int FaceFor(bool bold) const;
  std::vector<std::unique_ptr<Face>> faces_;  // [0] regular, [bold_] bold when found, then fallbacks
  int bold_ = -1;
  int firstFallback_ = 1;
  EstimatedTextMeasure estimate_;
};

}  // namespace engine
