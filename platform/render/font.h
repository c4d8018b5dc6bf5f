// TrueType text: UTF-8 decoding, glyphs rasterised on demand into one single-channel atlas.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/engine/text.h"

namespace engine {

/// Where a glyph goes relative to the pen (pixels, y down from the baseline) and where it sits in the atlas.
struct Glyph {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  float advance = 0;  ///< pixels
  bool hasPixels = false;
};

/// One positioned glyph of a laid-out line.
struct PlacedGlyph {
  float x0, y0, x1, y1;  ///< pixels, y down from the baseline
  float u0, v0, u1, v1;
};

/// Faces loaded from font files (a regular and a bold one, plus fallbacks for missing letters) and the
/// atlas of every glyph drawn so far. The atlas's pixels live in the painter's texture only: each new
/// glyph waits here as a patch until the painter takes it (when `dirty`).
class FontAtlas {
 public:
  static constexpr int kAtlasSize = 1024;

  FontAtlas();
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  /// Loads the first readable file of each list. False when no regular face could be loaded.
  bool Load(const std::vector<std::string>& regularPaths, const std::vector<std::string>& boldPaths,
            const std::vector<std::string>& fallbackPaths);
  bool loaded() const { return !faces_.empty(); }

  LineMetrics Metrics(bool bold, float pixelHeight) const;
  /// Lays one line out from pen x = 0 at a font size (the em square in pixels); returns its width in pixels.
  float LayoutLine(const std::vector<char32_t>& line, bool bold, float pixelHeight, std::vector<PlacedGlyph>* out);

  /// Splits text into lines at each '\n' and, when maxWidth > 0, between words so that each line fits
  /// (a single word wider than maxWidth keeps a line of its own).
  std::vector<std::vector<char32_t>> BreakLines(std::string_view utf8, bool bold, float pixelHeight, float maxWidth);

  /// A glyph's pixels (w x h, rows from the top) for the atlas's texture at (x, y).
  struct Patch {
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<uint8_t> pixels;
  };
  /// What the texture needs since the last call, and clears `dirty`: true when it must first be emptied
  /// (all zero: the atlas was cleared to make room), then the patches in order.
  bool TakeChanges(std::vector<Patch>& patches);
  bool dirty = false;
  /// Bumped each time the atlas was cleared to make room; laid-out glyphs from before are stale.
  int generation() const { return generation_; }

 private:
  struct Face;
  int FaceFor(bool bold) const;
  const Glyph& GetGlyph(int face, int pixelSize, char32_t codepoint);
  bool Pack(int w, int h, int& x, int& y);
  void Clear();

  std::vector<Face*> faces_;  // owned; [0] regular, [1] bold (when found), then fallbacks
  int boldFace_ = -1;
  int firstFallback_ = 1;
  std::map<std::tuple<int, int, char32_t>, Glyph> glyphs_;
  std::vector<Patch> patches_;  // glyphs drawn since the painter last took them
  bool cleared_ = false;        // emptied since then
  int shelfX_ = 1, shelfY_ = 1, shelfH_ = 0;
  int generation_ = 0;
};

}  // namespace engine
