/*
 * Turns code points into positioned textured quads, rasterising each glyph the first time a face
 * and size need it. Load has to succeed first; LayoutLine then walks a line and asks GetGlyph for
 * each letter, which packs new bitmaps into the atlas and queues them as patches. TakeChanges
 * hands those patches over for the texture. When the atlas fills up, Clear empties the cache and
 * bumps the generation, so quads laid out earlier point at stale places.
 */
#include "platform/render/font.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include "stb_truetype.h"

namespace engine {

struct FontAtlas::Face {
  // stbtt_fontinfo keeps a raw pointer into these bytes, so they must live as long as info.
  std::shared_ptr<const std::vector<unsigned char>> bytes;  // shared with other loaders of the file
  stbtt_fontinfo info{};
};

FontAtlas::FontAtlas() = default;

FontAtlas::~FontAtlas() {
  for (auto* f : faces_) delete f;
}

bool FontAtlas::Load(const std::vector<std::string>& regularPaths, const std::vector<std::string>& boldPaths,
                     const std::vector<std::string>& fallbackPaths) {
  auto loadFirst = [&](const std::vector<std::string>& paths) -> bool {
    for (auto& p : paths) {
      auto* face = new Face;
      face->bytes = LoadFontFile(p);
      if (face->bytes &&
          stbtt_InitFont(&face->info, face->bytes->data(), stbtt_GetFontOffsetForIndex(face->bytes->data(), 0))) {
        faces_.push_back(face);
        return true;
      }
      delete face;
    }
    return false;
  };
  if (!loadFirst(regularPaths)) return false;
  if (loadFirst(boldPaths)) boldFace_ = static_cast<int>(faces_.size()) - 1;
  // 2 when a bold face was loaded, 1 when not, since the regular face always takes index 0.
  firstFallback_ = static_cast<int>(faces_.size());
  // One list per path, so every usable fallback is loaded rather than just the first.
  for (auto& p : fallbackPaths) loadFirst({p});
  return true;
}

int FontAtlas::FaceFor(bool bold) const { return bold && boldFace_ >= 0 ? boldFace_ : 0; }

LineMetrics FontAtlas::Metrics(bool bold, float pixelHeight) const {
  LineMetrics m;
  if (faces_.empty()) return m;
  const stbtt_fontinfo& info = faces_[FaceFor(bold)]->info;
  int a, d, g;
  stbtt_GetFontVMetrics(&info, &a, &d, &g);
  float s = stbtt_ScaleForMappingEmToPixels(&info, pixelHeight);
  m.ascent = a * s;
  m.descent = d * s;
  m.lineGap = g * s;
  return m;
}

void FontAtlas::Clear() {
  patches_.clear();
  // Waiting patches belong to the old layout, so they are dropped, and this flag makes the texture
  // be emptied before new ones arrive.
  cleared_ = true;
  glyphs_.clear();
  shelfX_ = shelfY_ = 1;
  shelfH_ = 0;
  ++generation_;
  dirty = true;
}

bool FontAtlas::TakeChanges(std::vector<Patch>& patches) {
  patches.clear();
  patches.swap(patches_);
  bool cleared = cleared_;
  cleared_ = false;
  dirty = false;
  return cleared;
}

// Fills shelves left to right, one blank pixel around each glyph. From empty, a 10x12 and an 8x15
// glyph land at (1, 1) and (12, 1); the next shelf then starts at y = 1 + 15 + 1 = 17.
bool FontAtlas::Pack(int w, int h, int& x, int& y) {
  if (w + 2 > kAtlasSize || h + 2 > kAtlasSize) return false;
  if (shelfX_ + w + 1 > kAtlasSize) {
    shelfX_ = 1;
    shelfY_ += shelfH_ + 1;
    shelfH_ = 0;
  }
  if (shelfY_ + h + 1 > kAtlasSize) return false;
  x = shelfX_;
  y = shelfY_;
  shelfX_ += w + 1;
  shelfH_ = std::max(shelfH_, h);
  return true;
}

const Glyph& FontAtlas::GetGlyph(int face, int pixelSize, char32_t cp) {
  // Keyed by the requested face, even when a fallback supplies the glyph, so the search runs once
  // per letter.
  auto key = std::make_tuple(face, pixelSize, cp);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;

  // A letter the face lacks comes from the first fallback face that has it, else it shows as '?'.
  int use = face;
  if (stbtt_FindGlyphIndex(&faces_[face]->info, static_cast<int>(cp)) == 0) {
    use = -1;
    for (int f = firstFallback_; f < static_cast<int>(faces_.size()) && use < 0; ++f)
      if (stbtt_FindGlyphIndex(&faces_[f]->info, static_cast<int>(cp)) != 0) use = f;
    if (use < 0) {
      // '?' itself must not recurse; if no face has it, the requested face's missing-glyph shape
      // is drawn.
      if (cp != U'?') {
        Glyph question = GetGlyph(face, pixelSize, U'?');
        return glyphs_[key] = question;
      }
      use = face;
    }
  }
  const stbtt_fontinfo& info = faces_[use]->info;
  float scale = stbtt_ScaleForMappingEmToPixels(&info, static_cast<float>(pixelSize));
  Glyph g;
  int adv, lsb;
  stbtt_GetCodepointHMetrics(&info, static_cast<int>(cp), &adv, &lsb);
  g.advance = adv * scale;
  int x0, y0, x1, y1;
  stbtt_GetCodepointBitmapBox(&info, static_cast<int>(cp), scale, scale, &x0, &y0, &x1, &y1);
  int w = x1 - x0, h = y1 - y0;
  // A blank such as a space has an empty box: it takes no atlas room and only advances the pen.
  if (w > 0 && h > 0) {
    int px, py;
    if (!Pack(w, h, px, py)) {
      // Full: start again with an empty atlas (text drawn this frame is laid out afresh next frame).
      Clear();
      if (!Pack(w, h, px, py)) return glyphs_[key] = g;
    }
    Patch patch{px, py, w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h, 0)};
    stbtt_MakeCodepointBitmap(&info, patch.pixels.data(), w, h, w, scale, scale, static_cast<int>(cp));
    patches_.push_back(std::move(patch));
    const float inv = 1.0f / kAtlasSize;
    g.x0 = static_cast<float>(x0);
    g.y0 = static_cast<float>(y0);
    g.x1 = static_cast<float>(x1);
    g.y1 = static_cast<float>(y1);
    g.u0 = px * inv;
    g.v0 = py * inv;
    g.u1 = (px + w) * inv;
    g.v1 = (py + h) * inv;
    g.hasPixels = true;
    dirty = true;
  }
  return glyphs_[key] = g;
}

float FontAtlas::LayoutLine(const std::vector<char32_t>& line, bool bold, float pixelHeight,
                            std::vector<PlacedGlyph>* out) {
  if (faces_.empty() || pixelHeight <= 0) return 0;
  int face = FaceFor(bold);
  // Whole sizes keep the cache small: 13.4 shares the glyphs of 13, and 300 is laid out, and
  // measured, at 256.
  int size = std::clamp(static_cast<int>(std::lround(pixelHeight)), 4, 256);
  const stbtt_fontinfo& info = faces_[face]->info;
  float kernScale = stbtt_ScaleForMappingEmToPixels(&info, static_cast<float>(size));
  float pen = 0;
  char32_t prev = 0;
  for (char32_t cp : line) {
    if (cp == U'\r') continue;
    if (prev) pen += stbtt_GetCodepointKernAdvance(&info, static_cast<int>(prev), static_cast<int>(cp)) * kernScale;
    // Used up before the next GetGlyph call, which may clear the map this reference points into.
    const Glyph& g = GetGlyph(face, size, cp);
    if (g.hasPixels && out) out->push_back({pen + g.x0, g.y0, pen + g.x1, g.y1, g.u0, g.v0, g.u1, g.v1});
    pen += g.advance;
    prev = cp;
  }
  return pen;
}

std::vector<std::vector<char32_t>> FontAtlas::BreakLines(std::string_view utf8, bool bold, float px, float maxWidth) {
  // Measuring passes no output list but still rasterises the glyphs, so it can fill or clear the
  // atlas too.
  return engine::BreakLines(DecodeUtf8(utf8), maxWidth,
                            [&](const std::vector<char32_t>& line) { return LayoutLine(line, bold, px, nullptr); });
}

}  // namespace engine
