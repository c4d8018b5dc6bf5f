/*
 * Measures text from the tables of font files through stb_truetype, with no renderer involved.
 * Load builds one list of faces, the regular one first, then the bold one if it was found, then
 * the fallbacks, and bold_ and firstFallback_ are positions in that list. Metrics and LineWidth
 * choose a face through FaceFor and scale its font units to the asked em size. While the list is
 * empty, both hand the question to the estimate.
 */
#include "platform/backends/desktop/font_measure.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "stb_truetype.h"

namespace engine {

struct FontFileMeasure::Face {
  std::shared_ptr<const std::vector<unsigned char>> bytes;  // shared with other loaders of the file
  // Points into bytes, so it is valid just as long as this Face holds them.
  stbtt_fontinfo info{};
};

// Defined here, where Face is complete, because the list of unique_ptr must be able to delete one.
FontFileMeasure::FontFileMeasure() = default;
FontFileMeasure::~FontFileMeasure() = default;

bool FontFileMeasure::Load(const FontFiles& files) {
  faces_.clear();
  bold_ = -1;
  auto loadFirst = [&](const std::vector<std::string>& paths) {
    for (auto& p : paths) {
      auto face = std::make_unique<Face>();
      face->bytes = LoadFontFile(p);
      if (face->bytes &&
          stbtt_InitFont(&face->info, face->bytes->data(), stbtt_GetFontOffsetForIndex(face->bytes->data(), 0))) {
        faces_.push_back(std::move(face));
        return true;
      }
    }
    return false;
  };
  if (!loadFirst(files.regular)) return false;
  if (loadFirst(files.bold)) bold_ = static_cast<int>(faces_.size()) - 1;
  // This is 2 when a bold face was found and 1 when it was not, since the regular face takes place
  // 0.
  firstFallback_ = static_cast<int>(faces_.size());
  for (auto& p : files.fallback) loadFirst({p});
  return true;
}

int FontFileMeasure::FaceFor(bool bold) const { return bold && bold_ >= 0 ? bold_ : 0; }

LineMetrics FontFileMeasure::Metrics(bool bold, float px) const {
  if (faces_.empty()) return estimate_.Metrics(bold, px);
  const stbtt_fontinfo& info = faces_[FaceFor(bold)]->info;
  int a, d, g;
  stbtt_GetFontVMetrics(&info, &a, &d, &g);
  float s = stbtt_ScaleForMappingEmToPixels(&info, px);
  return {a * s, d * s, g * s};
}

float FontFileMeasure::LineWidth(const std::vector<char32_t>& line, bool bold, float px) const {
  if (faces_.empty()) return estimate_.LineWidth(line, bold, px);
  if (px <= 0) return 0;
  // Glyphs are drawn at whole-pixel sizes, so their advances are those of the rounded size.
  const int face = FaceFor(bold);
  // A px of 15.6 is measured at 16, and one of 2 at 4.
  const float size = static_cast<float>(std::clamp(static_cast<int>(std::lround(px)), 4, 256));
  const stbtt_fontinfo& info = faces_[face]->info;
  const float kernScale = stbtt_ScaleForMappingEmToPixels(&info, size);
  auto advance = [&](char32_t cp) {
    // A letter the face lacks comes from the first fallback that has it, else it shows as '?'.
    const stbtt_fontinfo* use = &info;
    if (stbtt_FindGlyphIndex(use, static_cast<int>(cp)) == 0) {
      use = nullptr;
      for (size_t f = static_cast<size_t>(firstFallback_); f < faces_.size() && !use; ++f)
        if (stbtt_FindGlyphIndex(&faces_[f]->info, static_cast<int>(cp)) != 0) use = &faces_[f]->info;
      if (!use) {
        use = &info;
        cp = U'?';
      }
    }
    int adv, lsb;
    stbtt_GetCodepointHMetrics(use, static_cast<int>(cp), &adv, &lsb);
    return adv * stbtt_ScaleForMappingEmToPixels(use, size);
  };
  float pen = 0;
  char32_t prev = 0;
  for (char32_t cp : line) {
    if (cp == U'\r') continue;
    if (prev) pen += stbtt_GetCodepointKernAdvance(&info, static_cast<int>(prev), static_cast<int>(cp)) * kernScale;
    pen += advance(cp);
    prev = cp;
  }
  return pen;
}

}  // namespace engine
