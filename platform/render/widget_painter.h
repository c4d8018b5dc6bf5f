// Draws the canvases' widgets (pictures, fills, rounded panels, text, buttons' looks) and the debug
// overlay in screen pixels, batched into as few draws as the pictures allow, each run of text, plain
// quads or pictures by a program of its own.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/render/font.h"
#include "platform/render/gl_util.h"
#include "platform/render/textures.h"

namespace engine {

struct PainterSettings {
  /// The same faces the layouts measure text with.
  FontFiles fonts;
  /// How much darker a held button looks (multiplies its colour).
  float pressedShade = 0.78f;
};

/// One quad's look.
struct QuadStyle {
  Color color{};
  GLuint texture = 0;                    ///< 0: plain colour
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  ///< v0 at the top edge
  float cornerRadius = 0;                ///< pixels
  FillMethod fill = FillMethod::None;
  float fillAmount = 1;
  bool fillReversed = false;
};

class WidgetPainter {
 public:
  WidgetPainter(Log& log, TextureCache& textures, PainterSettings settings = {});
  ~WidgetPainter();
  WidgetPainter(const WidgetPainter&) = delete;
  WidgetPainter& operator=(const WidgetPainter&) = delete;

  /// Init() in two halves (Renderer::Start): Start asks for the programs without waiting for them,
  /// Finish reads them and makes the rest; false when a program did not build.
  bool Init() {
    Start();
    return Finish();
  }
  void Start();
  /// False while a program's link is known to be still going.
  bool StartDone() const;
  /// Waits for at most `count` of the programs (Renderer::WaitForStarted); true once none is left.
  bool WaitForStarted(int count);
  bool Finish();
  /// Every shown widget of the engine's canvases, back to front.
  void DrawWidgets(Engine& engine, int width, int height, RenderStats& stats);
  /// Lines of small text on a dark panel at the top-left corner.
  void DrawOverlay(const std::vector<std::string>& lines, int width, int height, RenderStats& stats);

  // Immediate drawing in pixels from the bottom-left, flushed by End().
  void Begin(int width, int height);
  void Quad(const Rect& rect, const QuadStyle& style);
  /// Text inside rect: lines split at '\n' (and between words to fit the width, with wrap), centred
  /// vertically, aligned horizontally.
  void Text(const Rect& rect, std::string_view utf8, float pixelHeight, Color color, TextAlign align, bool bold,
            bool wrap);
  /// Width in pixels of the widest line.
  float MeasureText(std::string_view utf8, float pixelHeight, bool bold);
  void End(RenderStats& stats);

  FontAtlas& font() { return font_; }

 private:
  struct Vertex {
    float x, y, u, v;
    float r, g, b, a;
    float lx, ly, w, h;
    float radius, mode, fill, amount;
  };
  /// What a run of quads draws with: a program each, so that none pays for what it does not show.
  enum Kind { kText, kPlain, kPicture, kKinds };
  /// Ends the batch when the next quad needs another program or picture.
  void Batch(Kind kind, GLuint texture);
  void Flush(RenderStats& stats);
  void Push(const Rect& rect, const QuadStyle& style, float mode);
  void PaintWidgets(Engine& engine, TextureCache& textures);
  /// Zeroes the bound font texture.
  void EmptyFontTexture();

  Log& log_;
  TextureCache& textures_;
  PainterSettings settings_;
  FontAtlas font_;
  std::vector<FontAtlas::Patch> fontPatches_;  // reused between uploads
  PendingProgram pending_[kKinds];
  GLuint programs_[kKinds] = {}, vao_ = 0, vbo_ = 0, fontTexture_ = 0, sampler_ = 0;
  GLint uScreen_[kKinds] = {-1, -1, -1};
  std::vector<Vertex> vertices_;
  GLuint batchTexture_ = 0;
  Kind batchKind_ = kPlain;
  RenderStats pendingStats_;  // draws flushed mid-pass, added to the caller's at End()
  int width_ = 1, height_ = 1;
  bool fontWarned_ = false;
};

}  // namespace engine
