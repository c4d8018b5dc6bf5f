// Text as a font lays it out: UTF-8 decoding, line breaking, and the measure of a block of text, so that
// layouts and checks can tell whether a label fits its box without drawing it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"

namespace engine {

/// Decodes UTF-8 into code points; each malformed or truncated sequence becomes U+FFFD and decoding goes on.
std::vector<char32_t> DecodeUtf8(std::string_view text);

struct LineMetrics {
  float ascent = 0, descent = 0, lineGap = 0;  ///< pixels; descent is negative
  float lineHeight() const { return ascent - descent + lineGap; }
};

/// Splits text into lines at each '\n' and, when maxWidth > 0, between words so that each line fits
/// (a single word wider than maxWidth keeps a line of its own). `widthOf` gives a line's width in pixels.
std::vector<std::vector<char32_t>> BreakLines(const std::vector<char32_t>& text, float maxWidth,
                                              const std::function<float(const std::vector<char32_t>&)>& widthOf);

/// Reads a whole font file; false when it cannot be read or is empty.
bool ReadFontFile(const std::string& path, std::vector<unsigned char>& bytes);
/// A whole font file, read once for everyone who loads the same path while any of them still holds it
/// (the text measure and the renderer's atlas use the same faces); null when it cannot be read or is empty.
std::shared_ptr<const std::vector<unsigned char>> LoadFontFile(const std::string& path);

/// The font files the game's text uses: the first readable file of each list.
struct FontFiles {
  std::vector<std::string> regular{"/usr/share/fonts/truetype/play/Play-Regular.ttf",
                                   "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
  std::vector<std::string> bold{"/usr/share/fonts/truetype/play/Play-Bold.ttf",
                                "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
  /// Faces asked for letters the game's font lacks.
  std::vector<std::string> fallback{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
};

/// Widths and heights of text as the painter draws it: the same line breaking, and a block of lines
/// centred in its box.
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  virtual LineMetrics Metrics(bool bold, float pixelHeight) const = 0;
  /// Width in pixels of one line (no breaks in it), from pen x = 0.
  virtual float LineWidth(const std::vector<char32_t>& line, bool bold, float pixelHeight) const = 0;

  /// Lines of the text wrapped to maxWidth (no wrapping when maxWidth <= 0).
  std::vector<std::vector<char32_t>> Lines(std::string_view utf8, bool bold, float pixelHeight, float maxWidth) const;
  /// Width of the widest line and height of the block, pixels, wrapped to maxWidth.
  Vec2 BlockSize(std::string_view utf8, bool bold, float pixelHeight, float maxWidth) const;
  /// Whether the text, wrapped to the box's width, fits inside it (within half a pixel).
  bool Fits(std::string_view utf8, bool bold, float pixelHeight, Vec2 box) const;
  /// The largest size from pixelHeight down to minPixelHeight at which the text fits the box (minPixelHeight
  /// when none does).
  float FitSize(std::string_view utf8, bool bold, float pixelHeight, float minPixelHeight, Vec2 box) const;
};

/// A measure for when no font can be read: every letter advances `advanceEm` of the size (a little more
/// than the game's font needs, so what fits here fits there).
class EstimatedTextMeasure : public TextMeasure {
 public:
  float advanceEm = 0.62f;
  LineMetrics Metrics(bool bold, float pixelHeight) const override;
  float LineWidth(const std::vector<char32_t>& line, bool bold, float pixelHeight) const override;
};

}  // namespace engine
