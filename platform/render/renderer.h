// The OpenGL ES 3.0 renderer: draws the engine's scene (sky, sun with shadow map, ambient, fog, meshes
// batched by mesh and material and culled to the view, transparent and glowing effects) and then its
// widgets. Owns every GL object it makes; needs a current ES 3.0 context for its whole life.
// The world is left-handed (x right, y up, z forward). A triangle's front is the side that
// Cross(b - a, c - a) points to; only fronts are drawn unless the material is double-sided.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/render/frustum.h"
#include "platform/render/gl_util.h"
#include "platform/render/textures.h"
#include "platform/render/widget_painter.h"

namespace engine {

struct RendererSettings {
  int shadowMapSize = 2048;      ///< texels per side
  float shadowDistance = 70;     ///< metres ahead of the camera that the sun's shadows cover
  float shadowStrength = 0.75f;  ///< 0 no shadows .. 1 black shadows
  PainterSettings painter;
};

class Renderer {
 public:
  explicit Renderer(Engine& engine, RendererSettings settings = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// Builds shaders and buffers; false (with an error line) when the context cannot run them.
  bool Init();
  /// One frame into the current framebuffer: the scene through the deepest enabled camera, then widgets.
  void Render(int width, int height);
  /// Small text lines at the top-left corner, drawn over everything (not counted in stats()).
  void DrawOverlay(const std::vector<std::string>& lines, int width, int height);
  /// The current framebuffer as RGBA8, rows from the top (read it before swapping).
  std::vector<uint8_t> ReadPixels(int width, int height) const;

  /// What the last Render() submitted.
  const RenderStats& stats() const { return stats_; }
  WidgetPainter& painter() { return *painter_; }

 private:
  struct GpuMesh;
  struct Item;
  struct Batch;
  GpuMesh* Upload(const std::shared_ptr<const Mesh>& mesh);
  void ForgetDeadMeshes();
  void DrawSky(const Mat4& projection, const Mat4& view, Vec3 sunDirection);
  void DrawBatches(const std::vector<Batch>& batches, bool shadowPass);

  Engine& engine_;
  RendererSettings settings_;
  TextureCache textures_;
  std::unique_ptr<WidgetPainter> painter_;
  RenderStats stats_;

  GLuint meshProgram_ = 0, shadowProgram_ = 0, skyProgram_ = 0;
  GLuint skyVao_ = 0;
  GLuint instanceBuffer_ = 0;
  GLuint shadowTexture_ = 0, shadowFbo_ = 0;
  std::map<std::string, GLint> uniforms_;
  GLint U(GLuint program, const char* name);

  std::map<const Mesh*, std::unique_ptr<GpuMesh>> meshes_;
  std::vector<float> instanceData_;
  uint64_t frames_ = 0;
};

}  // namespace engine
