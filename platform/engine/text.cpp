/*
 * Turns UTF-8 text into code points, breaks them into lines and measures the resulting block, and
 * loads font files through a shared cache. FitSize calls Fits, which calls BlockSize, which gets
 * its lines from Lines, so each size tried wraps the whole text again. Widths and line metrics
 * come from the virtual LineWidth and Metrics. The one state shared between calls is the map of
 * loaded files, guarded by a mutex.
 */
#include "platform/engine/text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <map>
#include <mutex>

namespace engine {

std::vector<char32_t> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned char c = s[i];
    int extra;
    char32_t cp;
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      // A stray continuation byte, or one from 0xF8 up, starts no sequence: it costs one
      // replacement character.
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    size_t j = i + 1;
    for (int k = 0; k < extra; ++k, ++j) {
      // The byte that breaks a sequence is not consumed: E2 82 41 gives U+FFFD, then 'A' decoded
      // by itself.
      if (j >= n || (s[j] & 0xC0) != 0x80) break;
      cp = (cp << 6) | (s[j] & 0x3F);
    }
    bool complete = j == i + 1 + static_cast<size_t>(extra);
    // Overlong forms, surrogates and values past U+10FFFF are as bad as a broken sequence.
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, below the 0x80 minimum for two bytes, so it becomes a single U+FFFD.
    if (!complete || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    out.push_back(cp);
    i = complete ? j : std::max(j, i + 1);
  }
  return out;
}

std::vector<std::vector<char32_t>> BreakLines(const std::vector<char32_t>& all, float maxWidth,
                                              const std::function<float(const std::vector<char32_t>&)>& widthOf) {
  std::vector<std::vector<char32_t>> out;
  float space = maxWidth > 0 ? widthOf({U' '}) : 0;
  size_t start = 0;
  // With <=, empty text still gives one empty line, and "a\n" gives "a" and an empty line.
  while (start <= all.size()) {
    size_t end = start;
    while (end < all.size() && all[end] != U'\n') ++end;
    std::vector<char32_t> paragraph(all.begin() + static_cast<std::ptrdiff_t>(start),
                                    all.begin() + static_cast<std::ptrdiff_t>(end));
    if (maxWidth <= 0) {
      out.push_back(std::move(paragraph));
    } else {
      // Greedy: words join the line while the line's width plus a space and the word still fits.
      std::vector<char32_t> line;
      float lineWidth = 0;
      size_t i = 0;
      while (i <= paragraph.size()) {
        size_t j = i;
        while (j < paragraph.size() && paragraph[j] != U' ') ++j;
        std::vector<char32_t> word(paragraph.begin() + static_cast<std::ptrdiff_t>(i),
                                   paragraph.begin() + static_cast<std::ptrdiff_t>(j));
        float w = widthOf(word);
        // With maxWidth 100, a space of 5 and words of 60, 30 and 20, the first two make 95; the
        // third would make 120, so it starts a new line and the space between is dropped. An empty
        // line takes any word, however wide.
        if (i > 0 && !line.empty() && lineWidth + space + w > maxWidth) {
          out.push_back(std::move(line));
          line = std::move(word);
          lineWidth = w;
        } else {
          if (i > 0) {
            line.push_back(U' ');
            lineWidth += space;
          }
          line.insert(line.end(), word.begin(), word.end());
          lineWidth += w;
        }
        i = j + 1;
      }
      out.push_back(std::move(line));
    }
    start = end + 1;
  }
  return out;
}

std::vector<std::vector<char32_t>> TextMeasure::Lines(std::string_view utf8, bool bold, float px,
                                                      float maxWidth) const {
  return BreakLines(DecodeUtf8(utf8), maxWidth,
                    [&](const std::vector<char32_t>& line) { return LineWidth(line, bold, px); });
}

Vec2 TextMeasure::BlockSize(std::string_view utf8, bool bold, float px, float maxWidth) const {
  // Without this, empty text would measure one line high, since BreakLines returns an empty line
  // for it.
  if (utf8.empty() || px <= 0) return {};
  auto lines = Lines(utf8, bold, px, maxWidth);
  float widest = 0;
  for (auto& line : lines) widest = std::max(widest, LineWidth(line, bold, px));
  LineMetrics m = Metrics(bold, px);
  // As the painter stacks them: a line height each, less the gap after the last.
  return {widest, m.lineHeight() * static_cast<float>(lines.size()) - m.lineGap};
}

bool TextMeasure::Fits(std::string_view utf8, bool bold, float px, Vec2 box) const {
  Vec2 need = BlockSize(utf8, bold, px, box.x);
  constexpr float kSlack = 0.5f;
  // Wrapping does not ensure the width, because a single word can be wider than the box.
  return need.x <= box.x + kSlack && need.y <= box.y + kSlack;
}

float TextMeasure::FitSize(std::string_view utf8, bool bold, float px, float minPx, Vec2 box) const {
  if (Fits(utf8, bold, px, box)) return px;
  // Halving the interval of sizes: the largest that fits, to a tenth of a pixel.
  float lo = std::min(minPx, px), hi = px;
  if (!Fits(utf8, bold, lo, box)) return lo;
  // Throughout, lo fits and hi does not, so lo is the answer. From 20 to 40 pixels this takes
  // eight halvings.
  while (hi - lo > 0.1f) {
    float mid = (lo + hi) * 0.5f;
    (Fits(utf8, bold, mid, box) ? lo : hi) = mid;
  }
  return lo;
}

bool ReadFontFile(const std::string& path, std::vector<unsigned char>& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  // Also rejects the -1 that ftell returns on failure, before it becomes a huge size.
  bool ok = size > 0;
  if (ok) {
    out.resize(static_cast<size_t>(size));
    ok = std::fread(out.data(), 1, out.size(), f) == out.size();
  }
  std::fclose(f);
  return ok;
}

std::shared_ptr<const std::vector<unsigned char>> LoadFontFile(const std::string& path) {
  // Only read-only file contents are shared, and only while someone holds them.
  static std::mutex lock;
  static std::map<std::string, std::weak_ptr<const std::vector<unsigned char>>> loaded;
  // Held during the read too, so two threads asking for one path do not both read it.
  std::lock_guard<std::mutex> hold(lock);
  std::weak_ptr<const std::vector<unsigned char>>& entry = loaded[path];
  if (auto bytes = entry.lock()) return bytes;
  auto bytes = std::make_shared<std::vector<unsigned char>>();
  if (!ReadFontFile(path, *bytes)) {
    // The lookup above created an entry; removing it keeps failed paths out of the map, and a
    // later call tries again.
    loaded.erase(path);
    return nullptr;
  }
  entry = bytes;
  return bytes;
}

// Line height is 1.2 times the size: 24 pixels at 20.
LineMetrics EstimatedTextMeasure::Metrics(bool, float px) const { return {px * 0.95f, -px * 0.25f, 0}; }

float EstimatedTextMeasure::LineWidth(const std::vector<char32_t>& line, bool, float px) const {
  return static_cast<float>(line.size()) * advanceEm * px;
}

}  // namespace engine
