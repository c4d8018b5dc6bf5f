/*
 * Draws flat rectangles, pictures and text over the screen, in pixels with the origin at the
 * bottom left and y up. Start asks for three shader programs, and Finish must succeed after it
 * before anything is drawn. A frame then runs from Begin to End: Quad and Text queue triangles in
 * one vertex list, Batch draws that list whenever the program or the picture changes, and End
 * draws the rest and reports the counts. Nothing is sorted and depth testing is off, so later
 * calls cover earlier ones.
 */
#include "platform/render/widget_painter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

namespace engine {

namespace {

// A measure of the turn clockwise from the top, 0..4, that rises with the angle (cheaper than atan): a
// quarter turn per quadrant. The vertex stage measures a radial fill's edge with it and the fragment stage
// each pixel, so both must be the same function.
const char* kTurn = R"(float Turn(vec2 d) {
  float ax = abs(d.x), ay = abs(d.y);
  float r = ax / max(ax + ay, 1e-6);
  if (d.x >= 0.0) return d.y >= 0.0 ? r : 2.0 - r;
  return d.y < 0.0 ? 2.0 + r : 4.0 - r;
})";

const std::string kWidgetVS = R"(#version 300 es
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aLocal;   // position inside the rect (0..1, y up), rect size in pixels
layout(location = 4) in vec4 aParams;  // corner radius, mode, fill method (+4 when reversed), fill amount
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec4 vLocal;
out vec4 vParams;
out float vRadialLimit;  // a radial fill's edge as a turn measure, see Turn()
const float kTau = 6.28318530718;
)" + std::string(kTurn) + R"(
void main() {
  vUv = aUv;
  vColor = aColor;
  vLocal = aLocal;
  vParams = aParams;
  // The fill's edge (reversed fills keep the other part), once per corner rather than per pixel.
  bool reversed = aParams.z > 3.5;
  float share = reversed ? 1.0 - aParams.w : aParams.w;
  float a = share * kTau;
  vRadialLimit = share >= 0.9999 ? 4.0 : (share <= 0.0 ? 0.0 : Turn(vec2(sin(a), cos(a))));
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Compiled three times: TEXT (the font atlas's coverage), PICTURE (a picture, fills, rounded corners) and
// neither (plain colour, fills, rounded corners).
const std::string kWidgetFS = R"(
precision highp float;
in vec2 vUv;
in vec4 vColor;
in vec4 vLocal;
in vec4 vParams;
in float vRadialLimit;
uniform sampler2D uPicture;
uniform sampler2D uFont;
out vec4 outColor;
)" + std::string(kTurn) + R"(
void main() {
#ifdef TEXT
  vec4 c = vec4(vColor.rgb, vColor.a * texture(uFont, vUv).r);
  if (c.a <= 0.0) discard;
  outColor = c;
#else
#ifdef PICTURE
  vec4 c = vColor * texture(uPicture, vUv);
#else
  vec4 c = vColor;
#endif
  float method = vParams.z;
  bool reversed = method > 3.5;
  if (reversed) method -= 4.0;
  float amount = vParams.w;
  if (method > 0.5) {
    float t;
    if (method < 1.5) t = reversed ? 1.0 - vLocal.x : vLocal.x;        // horizontal: from the left
    else if (method < 2.5) t = reversed ? 1.0 - vLocal.y : vLocal.y;   // vertical: from the bottom
    else {  // radial: clockwise from the top (reversed: the part past the edge stays)
      float turn = Turn(vLocal.xy - 0.5);
      bool gone = reversed ? turn < vRadialLimit : turn > vRadialLimit;
      t = gone ? 2.0 : 0.0;
    }
    if (t > amount) discard;
  }
  float r = vParams.x;
  if (r > 0.0) {
    vec2 p = (vLocal.xy - 0.5) * vLocal.zw;
    vec2 q = abs(p) - (vLocal.zw * 0.5 - r);
    float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    c.a *= clamp(0.5 - dist, 0.0, 1.0);
  }
  if (c.a <= 0.0) discard;
  outColor = c;
#endif
}
)";

// Alpha is left alone, so a shaded widget gets darker but no more see-through.
Color Shade(Color c, float s) { return {c.r * s, c.g * s, c.b * s, c.a}; }

}  // namespace

// Makes no GL objects here; Start and Finish do that. The texture cache is held by reference and
// must outlive the painter.
WidgetPainter::WidgetPainter(Log& log, TextureCache& textures, PainterSettings settings)
    : log_(log), textures_(textures), settings_(std::move(settings)) {}

// Needs the GL context still current. Programs still pending are dropped too, for a painter
// destroyed between Start and Finish. The pictures' textures belong to the cache and are not
// deleted here.
WidgetPainter::~WidgetPainter() {
  for (PendingProgram& p : pending_) DropProgram(p);
  for (GLuint p : programs_)
    if (p) glDeleteProgram(p);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (fontTexture_) glDeleteTextures(1, &fontTexture_);
  if (sampler_) glDeleteSamplers(1, &sampler_);
}

void WidgetPainter::Start() {
  // The order must follow the values of Kind, because Flush picks the program with
  // programs_[batchKind_].
  const char* defines[kKinds] = {"#define TEXT 1\n", "", "#define PICTURE 1\n"};
  for (int k = 0; k < kKinds; ++k) {
    // GLSL wants #version ahead of everything else, so it is added here before the define, and
    // kWidgetFS carries none of its own.
    std::string fragment = std::string("#version 300 es\n") + defines[k] + kWidgetFS;
    pending_[k] = StartProgram(kWidgetVS.c_str(), fragment.c_str(), "widgets");
  }
}

bool WidgetPainter::StartDone() const { return ProgramsDone(pending_); }

bool WidgetPainter::WaitForStarted(int count) { return WaitForPrograms(pending_, count); }

bool WidgetPainter::Finish() {
  // All the pending programs are taken before any is checked, so a failure of one leaves none of
  // the others waiting.
  for (int k = 0; k < kKinds; ++k) programs_[k] = FinishProgram(pending_[k], log_);
  for (int k = 0; k < kKinds; ++k) {
    if (!programs_[k]) return false;
    uScreen_[k] = glGetUniformLocation(programs_[k], "uScreen");
    // glUniform1i writes to the program in use. The units are set once here and Flush binds to
    // match: the picture on 0, the font atlas on 1. A variant without one of these samplers gives
    // location -1, which GL ignores.
    glUseProgram(programs_[k]);
    glUniform1i(glGetUniformLocation(programs_[k], "uPicture"), 0);
    glUniform1i(glGetUniformLocation(programs_[k], "uFont"), 1);
  }

  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  // The vertex array remembers vbo_ as the source of each attribute, so the buffer must be bound
  // before the pointers are set.
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const GLsizei stride = sizeof(Vertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, u)));
  glEnableVertexAttribArray(2);
  // The four-float attributes read straight on from their first field, so r, lx and radius must
  // each stay followed by their three partners, in the order Push fills them.
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, r)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, lx)));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, radius)));
  glBindVertexArray(0);

  // Widget pictures are clamped at their edges (the same textures repeat on meshes).
  glGenSamplers(1, &sampler_);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Small pictures are read from their mip levels; a texture whose mip chain is incomplete would
  // sample as black.
  glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

  // A missing font is logged but does not fail Finish: Text then returns at once, and pictures and
  // plain quads still draw.
  if (!font_.Load(settings_.fonts.regular, settings_.fonts.bold, settings_.fonts.fallback))
    log_.Error("No font could be loaded (install fonts-play or fonts-dejavu-core); text is not drawn");
  glGenTextures(1, &fontTexture_);
  glBindTexture(GL_TEXTURE_2D, fontTexture_);
  // One byte per texel, read by the text program as .r. The contents are undefined until
  // EmptyFontTexture has run.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, FontAtlas::kAtlasSize, FontAtlas::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
               nullptr);
  EmptyFontTexture();
  // The atlas has a single level, and GL's default minifying filter expects mipmaps, so without
  // this the texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  font_.dirty = false;
  return true;
}

// Writes to whatever texture is bound on the active unit, so the caller binds fontTexture_ first.
// The atlas size must be a multiple of kRows, or the last band would reach past the texture and GL
// would reject it.
void WidgetPainter::EmptyFontTexture() {
  // In bands, so that no copy of the whole atlas is ever held: the glyphs' borders sample these zeros.
  constexpr int kRows = 64;
  const std::vector<uint8_t> zeros(static_cast<size_t>(FontAtlas::kAtlasSize) * kRows, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int y = 0; y < FontAtlas::kAtlasSize; y += kRows)
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, FontAtlas::kAtlasSize, kRows, GL_RED, GL_UNSIGNED_BYTE, zeros.data());
}

// Drops any vertices still queued and sets the GL state that the whole frame relies on; the
// previous state is not put back afterwards.
void WidgetPainter::Begin(int width, int height) {
  // At least one pixel, since the vertex shader divides by the screen size.
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  vertices_.clear();
  batchTexture_ = textures_.white();
  batchKind_ = kPlain;
  glViewport(0, 0, width_, height_);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that an opaque target stays opaque: drawing 0.6 over 1 gives 0.6
  // + 0.4 = 1, where the colour factors would give 0.36 + 0.4 = 0.76.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// Only queues the rectangle; the caller must have called Batch for it first.
void WidgetPainter::Push(const Rect& r, const QuadStyle& s, float mode) {
  // Method and direction share one number: a reversed fill of method 2 is sent as 6, and the
  // shader takes the 4 off again. Methods must therefore stay at 3 or below.
  float method = static_cast<float>(static_cast<int>(s.fill)) + (s.fillReversed ? 4.0f : 0.0f);
  // Corners can't be larger than half the shorter side: a 100 x 20 rectangle asking for 30 gets 10
  // and becomes a pill.
  float radius = std::min(s.cornerRadius, std::min(r.width, r.height) * 0.5f);
  auto v = [&](float fx, float fy) {
    // fy = 1 is the top edge, where v0 sits.
    return Vertex{r.x + r.width * fx,
                  r.y + r.height * fy,
                  Lerp(s.u0, s.u1, fx),
                  Lerp(s.v1, s.v0, fy),
                  s.color.r,
                  s.color.g,
                  s.color.b,
                  s.color.a,
                  fx,
                  fy,
                  r.width,
                  r.height,
                  radius,
                  mode,
                  method,
                  s.fillAmount};
  };
  Vertex a = v(0, 0), b = v(1, 0), c = v(1, 1), d = v(0, 1);
  vertices_.insert(vertices_.end(), {a, b, c, a, c, d});
}

void WidgetPainter::Quad(const Rect& rect, const QuadStyle& style) {
  // Invisible quads leave before Batch, so they don't split a batch either.
  if (rect.width <= 0 || rect.height <= 0 || style.color.a <= 0) return;
  if (style.fill != FillMethod::None && style.fillAmount <= 0) return;
  if (style.texture)
    Batch(kPicture, style.texture);
  else
    Batch(kPlain, batchTexture_);  // a plain quad samples nothing: any picture may stay bound
  Push(rect, style, 0);
}

// Must come before the new vertices are pushed, as it draws the queued ones with the old program
// and texture. A picture, a text and the same picture again cost three draw calls, because the
// order on screen has to hold.
void WidgetPainter::Batch(Kind kind, GLuint texture) {
  if ((kind != batchKind_ || texture != batchTexture_) && !vertices_.empty()) {
    // Quad and Text have no stats to add to, so the counts of these early draws wait in
    // pendingStats_ for End.
    RenderStats flushed;
    Flush(flushed);
    pendingStats_.drawCalls += flushed.drawCalls;
    pendingStats_.triangles += flushed.triangles;
  }
  batchKind_ = kind;
  batchTexture_ = texture;
}

// A wrap width of 0 is what Text passes when it doesn't wrap, so the result fits text drawn that
// way.
float WidgetPainter::MeasureText(std::string_view utf8, float px, bool bold) {
  float widest = 0;
  for (auto& line : font_.BreakLines(utf8, bold, px, 0))
    widest = std::max(widest, font_.LayoutLine(line, bold, px, nullptr));
  return widest;
}

void WidgetPainter::Text(const Rect& rect, std::string_view utf8, float px, Color color, TextAlign align, bool bold,
                         bool wrap) {
  if (!font_.loaded() || utf8.empty() || px <= 0 || color.a <= 0) return;
  std::vector<std::vector<char32_t>> lines = font_.BreakLines(utf8, bold, px, wrap ? rect.width : 0);
  LineMetrics m = font_.Metrics(bold, px);
  float lineH = m.lineHeight();
  // The gap below the last line is left out so that the block centres on its visible lines. With a
  // line height of 22, a gap of 2 and three lines, the block is 64 high; in a rectangle 100 high
  // at y = 0 its top edge is 82, and an ascent of 16 puts the baselines at 66, 44 and 22.
  float blockH = lineH * lines.size() - m.lineGap;
  // Baseline of the first line, with the block centred in the rect (y up).
  float top = rect.y + rect.height * 0.5f + blockH * 0.5f;
  std::vector<PlacedGlyph> glyphs;
  QuadStyle style;
  style.color = color;
  Batch(kText, batchTexture_);  // the font's atlas has a unit of its own
  for (size_t i = 0; i < lines.size(); ++i) {
    glyphs.clear();
    float w = font_.LayoutLine(lines[i], bold, px, &glyphs);
    float x = align == TextAlign::Left    ? rect.x
              : align == TextAlign::Right ? rect.x + rect.width - w
                                          : rect.x + (rect.width - w) * 0.5f;
    // Whole-pixel origins keep a centred line from falling between pixels, where linear filtering
    // would soften its glyphs.
    x = std::round(x);
    float baseline = std::round(top - m.ascent - lineH * i);
    for (auto& g : glyphs) {
      // Glyph boxes are measured downwards from the baseline while the screen's y grows upwards:
      // with the baseline at 100, y0 = -12 and y1 = 3 give a bottom of 97 and a height of 15.
      Rect q{x + g.x0, baseline - g.y1, g.x1 - g.x0, g.y1 - g.y0};
      style.u0 = g.u0;
      style.u1 = g.u1;
      style.v0 = g.v0;
      style.v1 = g.v1;
      Push(q, style, 1);
    }
  }
}

void WidgetPainter::Flush(RenderStats& stats) {
  if (vertices_.empty()) return;
  // Queued text may use glyphs that are not on the GPU yet, so the atlas is brought up to date
  // before the draw.
  if (font_.dirty) {
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    // Clearing has to come before the patches are written, or it would wipe them.
    if (font_.TakeChanges(fontPatches_)) EmptyFontTexture();
    // Patches are packed without padding; with GL's default alignment of 4, a row 13 bytes wide
    // would be read as 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (const FontAtlas::Patch& p : fontPatches_)
      glTexSubImage2D(GL_TEXTURE_2D, 0, p.x, p.y, p.w, p.h, GL_RED, GL_UNSIGNED_BYTE, p.pixels.data());
    fontPatches_.clear();
  }
  glUseProgram(programs_[batchKind_]);
  glUniform2f(uScreen_[batchKind_], static_cast<float>(width_), static_cast<float>(height_));
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, fontTexture_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, batchTexture_);
  glBindSampler(0, sampler_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // Giving the buffer new storage each time lets the driver avoid waiting for a draw that still
  // reads the old vertices.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(),
               GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
  stats.Count(static_cast<int64_t>(vertices_.size() / 3));
  glBindVertexArray(0);
  // A bound sampler overrides the texture's own settings, so leaving it on unit 0 would clamp mesh
  // textures that should repeat.
  glBindSampler(0, 0);
  vertices_.clear();
}

void WidgetPainter::End(RenderStats& stats) {
  Flush(stats);
  // Adds the draws Batch made along the way, then clears them so the next frame doesn't count them
  // again.
  stats.drawCalls += pendingStats_.drawCalls;
  stats.triangles += pendingStats_.triangles;
  pendingStats_ = {};
}

void WidgetPainter::PaintWidgets(Engine& e, TextureCache& textures) {
  WidgetSystem& ws = e.widgets();
  for (Object* o : ws.DrawOrder()) {
    Rect rect = ws.ScreenRect(*o);
    float scale = ws.ScaleOf(*o);
    // A held button darkens with everything drawn on it; a switched-off one fades its own picture.
    float shade = 1;
    Button* own = o->GetComponent<Button>();
    // The nearest button at or above the object decides, even when it isn't pressed, and the
    // search ends at a canvas. A label inside a held button darkens with it, but a button around
    // that button has no say.
    for (Object* p = o; p; p = p->parent()) {
      if (auto* b = p->GetComponent<Button>()) {
        if (b->pressed() && b->interactable) shade = settings_.pressedShade;
        break;
      }
      if (p->GetComponent<Canvas>()) break;
    }
    if (auto* img = o->GetComponent<Image>(); img && img->enabled()) {
      QuadStyle s;
      s.color = Shade(img->color, shade);
      // Only the image on the button's own object fades; its label and the objects on it keep
      // their colours.
      if (own && !own->interactable)
        s.color = {s.color.r * 0.78f, s.color.g * 0.78f, s.color.b * 0.78f, s.color.a * 0.5f};
      s.cornerRadius = img->cornerRadius * scale;
      s.fill = img->fillMethod;
      s.fillAmount = Clamp(img->fillAmount, 0, 1);
      s.fillReversed = img->fillReversed;
      Rect r = rect;
      if (!img->picture.empty()) {
        TextureInfo t = textures.Get(img->picture);
        s.texture = t.texture;
        if (t.found && img->preserveAspect && r.width > 0 && r.height > 0) {
          float pictureAspect = static_cast<float>(t.width) / t.height;
          // Fits the picture inside and centres it. A 200 x 100 picture has aspect 2: in a 300 x
          // 100 rectangle it is 200 wide and moves 50 right, and in a 100 x 100 one it is 50 high
          // and moves 25 up.
          if (r.width / r.height > pictureAspect) {
            float w = r.height * pictureAspect;
            r.x += (r.width - w) * 0.5f;
            r.width = w;
          } else {
            float h = r.width / pictureAspect;
            r.y += (r.height - h) * 0.5f;
            r.height = h;
          }
        }
      }
      Quad(r, s);
    }
    // Comes after the image, so an object's text lies on top of its own picture.
    if (auto* lbl = o->GetComponent<Label>(); lbl && lbl->enabled())
      Text(rect, lbl->text, lbl->fontSize * scale, Shade(lbl->color, shade), lbl->align, lbl->bold, true);
  }
}

void WidgetPainter::DrawWidgets(Engine& e, int width, int height, RenderStats& stats) {
  Begin(width, height);
  PaintWidgets(e, textures_);
  End(stats);
}

void WidgetPainter::DrawOverlay(const std::vector<std::string>& lines, int width, int height, RenderStats& stats) {
  if (lines.empty()) return;
  Begin(width, height);
  // Scales with the shorter side but stays readable: 1080 gives 27 pixels, while 480 would give 12
  // and is raised to 14.
  float px = std::max(14.0f, std::round(std::min(width, height) / 40.0f));
  float lineH = font_.Metrics(false, px).lineHeight();
  float w = 0;
  for (auto& l : lines) w = std::max(w, MeasureText(l, px, false));
  float pad = px * 0.5f;
  // Sits one pad from the top-left corner, with a pad inside on each side. On a screen 800 high
  // with a pad of 10 and two lines of 24, the panel is 68 high with its bottom at 722, and the
  // line rectangles below start at 756 and 732.
  Rect panel{pad, height - pad - lineH * lines.size() - pad * 2, w + pad * 2, lineH * lines.size() + pad * 2};
  QuadStyle bg;
  bg.color = {0, 0, 0, 0.6f};
  bg.cornerRadius = pad;
  Quad(panel, bg);
  for (size_t i = 0; i < lines.size(); ++i) {
    Rect r{panel.x + pad, panel.y + panel.height - pad - lineH * (i + 1), w, lineH};
    // Wrapping is off because the panel is already as wide as the longest line, and a rounding
    // difference could otherwise break it.
    Text(r, lines[i], px, {1, 1, 0.6f, 1}, TextAlign::Left, false, false);
  }
  End(stats);
}

}  // namespace engine
