/*
 * Checks the way text becomes measured and placed glyphs: UTF-8 bytes are decoded to code points,
 * and an atlas lays those out, wraps them into lines and starts again when it is full. A second
 * measure that works from the font files has to agree with the atlas. Every test except the
 * decoder's needs fonts installed and skips when loading fails, so a run without them checks
 * decoding only.
 */
#include "platform/render/font.h"

#include "platform/backends/desktop/font_measure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  std::string text;
  std::vector<char32_t> expected;
};

TEST(Utf8, DecodesTheGamesLettersAndReplacesBrokenSequences) {
  // A multi-byte sequence that is refused as a whole costs one U+FFFD: F4 90 80 80 gives one,
  // while 80 80, which has no lead byte, gives two. Decoding resumes at the first byte that cannot
  // belong to the sequence, so the z after C5 is kept.
  const std::vector<Case> cases = {
      {"Kalo", {'K', 'a', 'l', 'o'}},
      {"şğıİçöüŞĞÇÖÜ", {0x15F, 0x11F, 0x131, 0x130, 0xE7, 0xF6, 0xFC, 0x15E, 0x11E, 0xC7, 0xD6, 0xDC}},
      {"€", {0x20AC}},
      {"\xF0\x9F\x8F\x81", {0x1F3C1}},
      {"a\xFFz", {'a', 0xFFFD, 'z'}},  // a stray byte
      {"ab\xC5", {'a', 'b', 0xFFFD}},  // cut short at the end
      {"\xC5z", {0xFFFD, 'z'}},        // cut short before a letter, which survives
      {"\xC0\xAF", {0xFFFD}},          // overlong '/'
      {"\xED\xA0\x80", {0xFFFD}},      // a surrogate
      {"\xF4\x90\x80\x80", {0xFFFD}},  // past U+10FFFF
      {"\x80\x80", {0xFFFD, 0xFFFD}},  // lone continuation bytes
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::DecodeUtf8(c.text), c.expected) << c.text;
}

TEST(FontAtlas, HasEveryTurkishLetterAndLaysTextOutLeftToRight) {
  engine::FontAtlas font;
  // The three lists are the regular, bold and fallback files, in that order.
  if (!font.Load({"/usr/share/fonts/truetype/play/Play-Regular.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
                 {"/usr/share/fonts/truetype/play/Play-Bold.ttf"}, {}))
    GTEST_SKIP() << "no font installed";
  std::vector<engine::PlacedGlyph> glyphs;
  float width = font.LayoutLine(engine::DecodeUtf8("şğıİçöüŞĞÇÖÜ"), false, 32, &glyphs);
  // One glyph per code point. This has to be an ASSERT because the checks below index into the
  // vector.
  ASSERT_EQ(glyphs.size(), 12u);
  // 96 pixels for 12 letters: an average advance above a quarter of the 32 pixel size.
  EXPECT_GT(width, 12 * 8.0f);
  for (size_t i = 1; i < glyphs.size(); ++i) EXPECT_GT(glyphs[i].x0, glyphs[i - 1].x0);
  // The dotted capital I reaches higher than the dotless small ı.
  EXPECT_LT(glyphs[3].y0, glyphs[2].y0);
  // Bold is wider than regular; a bigger size is wider still.
  float bold = font.LayoutLine(engine::DecodeUtf8("Kalo Racing"), true, 32, nullptr);
  float regular = font.LayoutLine(engine::DecodeUtf8("Kalo Racing"), false, 32, nullptr);
  EXPECT_GT(bold, regular);
  // The slack is a tenth of the regular width, which is 5% of the doubled width.
  EXPECT_NEAR(font.LayoutLine(engine::DecodeUtf8("Kalo Racing"), false, 64, nullptr), regular * 2, regular * 0.1f);
  EXPECT_TRUE(font.dirty);
}

TEST(FontAtlas, BreaksLinesAtNewlinesAndBetweenWordsToFitAWidth) {
  engine::FontAtlas font;
  if (!font.Load({"/usr/share/fonts/truetype/play/Play-Regular.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
                 {}, {}))
    GTEST_SKIP() << "no font installed";
  // Turns code points back into a plain string for comparing; anything outside ASCII becomes '#'.
  auto text = [](const std::vector<char32_t>& cps) {
    std::string out;
    for (char32_t c : cps) out += c < 0x80 ? static_cast<char>(c) : '#';
    return out;
  };
  // A width of 0 sets no limit, so only the newline breaks the text.
  auto lines = font.BreakLines("one two\nthree", false, 20, 0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(text(lines[0]), "one two");
  EXPECT_EQ(text(lines[1]), "three");

  // The limit is derived from the font's own word width, so the expected breaks do not hang on one
  // font's metrics.
  float word = font.LayoutLine(engine::DecodeUtf8("aaaa"), false, 20, nullptr);
  // Two words and a space fit into 2.5 words, three words do not. The 16-letter word is wider than
  // the limit yet stays whole on a line of its own, which also leaves the third short word alone.
  lines = font.BreakLines("aaaa aaaa aaaa aaaaaaaaaaaaaaaa aaaa", false, 20, word * 2.5f);
  std::vector<std::string> got;
  for (auto& l : lines) got.push_back(text(l));
  EXPECT_EQ(got, (std::vector<std::string>{"aaaa aaaa", "aaaa", "aaaaaaaaaaaaaaaa", "aaaa"}));
  // "aaaa aaaa" has 9 characters; the longer line is left out because it may overflow.
  for (auto& l : lines)
    if (l.size() <= 9) {
      EXPECT_LE(font.LayoutLine(l, false, 20, nullptr), word * 2.5f);
    }
  // Empty text still makes one line, not zero.
  EXPECT_EQ(font.BreakLines("", false, 20, 100).size(), 1u);
}

TEST(FontAtlas, TheHeadlessMeasureGivesThePaintersWidthsAndHeights) {
  engine::FontFiles files;
  engine::FontAtlas font;
  engine::FontFileMeasure measure;
  // Both sides must load the same files, or the widths below would compare different fonts.
  if (!font.Load(files.regular, files.bold, files.fallback) || !measure.Load(files))
    GTEST_SKIP() << "no font installed";
  for (bool bold : {false, true})
    for (float px : {11.3f, 24.0f, 37.6f, 80.0f})
      for (const char* text :
           {"KALO RACING", "1,075,000", "TOTAL LAPS: 7", "Şoför İğne", "AVAILABLE \u2192 \U0001F3C1"}) {
        auto cps = engine::DecodeUtf8(text);
        EXPECT_FLOAT_EQ(measure.LineWidth(cps, bold, px), font.LayoutLine(cps, bold, px, nullptr)) << text << " " << px;
        EXPECT_FLOAT_EQ(measure.Metrics(bold, px).lineHeight(), font.Metrics(bold, px).lineHeight());
        EXPECT_EQ(measure.Lines(text, bold, px, 120).size(), font.BreakLines(text, bold, px, 120).size()) << text;
      }
}

TEST(FontAtlas, AFullAtlasStartsAgainRatherThanFailing) {
  engine::FontAtlas font;
  if (!font.Load({"/usr/share/fonts/truetype/play/Play-Regular.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
                 {}, {}))
    GTEST_SKIP() << "no font installed";
  std::vector<char32_t> letters;
  for (char32_t c = 'A'; c <= 'Z'; ++c) letters.push_back(c);
  int gen = font.generation();
  // At most 16 sizes, 100 to 250, are tried. The loop counts on new sizes taking more room, and
  // stops as soon as the generation changes.
  for (int size = 100; size < 256 && font.generation() == gen; size += 10)
    font.LayoutLine(letters, false, size, nullptr);
  EXPECT_GT(font.generation(), gen);
  std::vector<engine::PlacedGlyph> glyphs;
  // Layout has to work straight after the restart, with all 26 letters placed.
  font.LayoutLine(letters, false, 40, &glyphs);
  EXPECT_EQ(glyphs.size(), letters.size());
}

TEST(FontFiles, OneFileIsReadOnceForEveryoneHoldingItAndAMissingOneIsNull) {
  const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  auto first = engine::LoadFontFile(path);
  if (!first) GTEST_SKIP() << "no font installed";
  auto second = engine::LoadFontFile(path);
  // Compares the pointers, not the contents: both calls must hand out the same object.
  EXPECT_EQ(first, second) << "the measure and the atlas share the bytes";
  std::vector<unsigned char> read;
  ASSERT_TRUE(engine::ReadFontFile(path, read));
  EXPECT_EQ(*first, read);
  // Both holders have to let go before the next load. The separate copy in read stays behind to
  // compare with.
  first.reset();
  second.reset();
  auto again = engine::LoadFontFile(path);
  ASSERT_TRUE(again) << "read again once nobody held it";
  EXPECT_EQ(*again, read);
  EXPECT_EQ(engine::LoadFontFile("/no/such/font.ttf"), nullptr);
  EXPECT_EQ(engine::LoadFontFile("/no/such/font.ttf"), nullptr) << "a failure is not remembered as a file";
}

}  // namespace
