// The OpenGL ES 3.0 renderer: draws the engine's scene (sky, sun with shadow map, ambient, fog, meshes
// batched by mesh and material and culled to the view, transparent and glowing effects) and then its
// widgets. Owns every GL object it makes; needs a current ES 3.0 context for its whole life.
// The world is left-handed (x right, y up, z forward). A triangle's front is the side that
// Cross(b - a, c - a) points to; only fronts are drawn unless the material is double-sided.
// Texture coordinates: (0, 0) is the picture's top-left corner, v grows downwards, and they repeat.
#pragma once

#include <array>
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
  /// Share of the screen's width and height the 3D scene is drawn at (0.25..1) before it is scaled up to
  /// the screen; widgets are always drawn at the screen's own resolution.
  float renderScale = 1;
  /// Pixels: the 3D scene's shorter side stays at or below this many (0: no cap), whatever the screen.
  int renderMaxShortSide = 0;
  int shadowMapSize = 2048;      ///< texels per side
  float shadowDistance = 70;     ///< metres ahead of the camera that the sun's shadows cover
  float shadowStrength = 0.75f;  ///< 0 no shadows .. 1 black shadows
  /// Static meshes (the track) cast shadows every frame. Off: only moving meshes do, and static surfaces
  /// take the sunlight baked into their vertices (Mesh::bakedSun) in their stead.
  bool staticShadows = true;
  /// Matte, opaque, lit surfaces use a cheaper program: one shadow tap, the sun and ambient light only.
  bool cheapMatte = false;
  /// The sun's shadow map for moving meshes (and static ones, with staticShadows). Off: no shadow pass.
  bool shadowMap = true;
  /// Objects with a BlobShadow get a soft dark patch on the ground, when the shadow map is off.
  bool blobShadows = false;
  /// The cheapest light (with cheapMatte): shiny surfaces are drawn matte, and matte ones are lit and fogged
  /// per vertex rather than per pixel (the sun, ambient light and baked sunlight only).
  bool vertexLighting = false;
  /// The sky as a plain gradient, without the sun's disc and glow.
  bool plainSky = false;
  /// The quality preset these settings come from ("low", "medium", "high"); empty: set by hand.
  std::string preset;
  PainterSettings painter;
};

class Renderer {
 public:
  explicit Renderer(Engine& engine, RendererSettings settings = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// Builds shaders and buffers; false (with an error line) when the context cannot run them.
  bool Init() {
    Start();
    return Finish();
  }
  /// Init() in two halves, for a platform where waiting on the driver holds everything up (a browser's
  /// page): Start asks for every shader program and returns without waiting for any; Finish, a frame or
  /// more later, reads them (waiting only for what is not done yet) and makes the rest.
  void Start();
  /// False while the driver says a program asked for by Start is still being built; true once all are,
  /// or when it cannot tell without waiting.
  bool StartDone();
  /// Waits for at most `count` more of Start's programs, to spread the waits over frames; true once
  /// Finish has none left to wait for.
  bool WaitForStarted(int count);
  bool Finish();
  /// Uploads, ahead of the first frame that draws them, the meshes and pictures of what is active now (the
  /// 3D scene's meshes and the widgets' pictures), stopping once `budgetMs` has gone by: true when nothing is
  /// left. For a start spread over a browser's frames, so that the first frame does not make them all.
  bool PrepareScene(double budgetMs);
  /// One frame into the current framebuffer: the scene through the deepest enabled camera, then widgets.
  void Render(int width, int height);
  /// Small text lines at the top-left corner, drawn over everything (not counted in stats()).
  void DrawOverlay(const std::vector<std::string>& lines, int width, int height);
  /// The current framebuffer as RGBA8, rows from the top (read it before swapping).
  std::vector<uint8_t> ReadPixels(int width, int height) const;

  /// What the last Render() submitted.
  const RenderStats& stats() const { return stats_; }
  const RendererSettings& settings() const { return settings_; }
  /// Takes new settings from the next frame on (a quality preset chosen in a running game).
  void SetSettings(const RendererSettings& settings);
  /// The size the 3D scene is drawn at for a screen of this size.
  void SceneSize(int screenWidth, int screenHeight, int& width, int& height) const;
  /// A share of the preset's 3D size (0.25..1) set from the measured frame time (RenderScaleGovernor).
  void SetAdaptiveScale(float scale);
  float adaptiveScale() const { return adaptiveScale_; }
  WidgetPainter& painter() { return *painter_; }

 private:
  struct GpuMesh;
  struct Item;
  struct Batch;
  /// Features a surface program is built with or without (a bit set).
  static constexpr unsigned kTexturedFeature = 1, kShadowMapFeature = 2, kFurtherLightsFeature = 4,
                            kVertexLightFeature = 8, kSurfaceFeatureSets = 16;
  /// One surface program (the full one or the matte one, with some features) and its uniform locations.
  struct MeshProgram {
    GLuint id = 0;
    bool failed = false;         // would not build: draws fall back to the plainest program
    uint64_t frameUniforms = 0;  // the frame whose shared uniforms it holds
    GLint viewProj = -1, shadowMatrix = -1, shadowNormalOffset = -1, sunDir = -1, sunColor = -1, lightDir = -1,
          lightColor = -1, lightCount = -1, ambient = -1, fogColor = -1, fogRange = -1, cameraPos = -1,
          shadowStrength = -1, shadowTexel = -1, unlit = -1, additive = -1, shininess = -1, receiveShadows = -1,
          baked = -1;
  };
  struct SurfaceFrame;
  /// Uniform locations of the sky's program.
  struct SkyProgram {
    GLuint id = 0;
    GLint invViewProj = -1, top = -1, horizon = -1, ground = -1, sunDir = -1, sunColor = -1;
  };
  struct View;
  struct Sunlight;
  struct ShadowPass;
  GpuMesh* Upload(const std::shared_ptr<const Mesh>& mesh);
  void ForgetDeadMeshes();
  PendingProgram StartMeshProgram(bool matte, unsigned features);
  /// The program built from `pending` with its uniforms looked up; false when it did not build.
  bool TakeMeshProgram(MeshProgram& p, PendingProgram& pending);
  bool MakeMeshProgram(MeshProgram& p, bool matte, unsigned features);
  /// The program for a draw with these features, built on first use and given this frame's shared
  /// uniforms; nullptr when not even the plainest one builds.
  const MeshProgram* SurfaceProgram(bool matte, unsigned features);
  PendingProgram StartSkyProgram(bool plain);
  bool TakeSkyProgram(SkyProgram& p, PendingProgram& pending);
  bool TakeBlobProgram(PendingProgram& pending);
  void AllocateShadowMap();
  /// The offscreen target of a scaled scene, (re)made at this size; false when it cannot be made.
  bool EnsureSceneTarget(int width, int height);

  // The stages of a frame, in the order Render() runs them.
  Camera* DeepestCamera();
  /// The 3D scene through this camera into the bound target (sceneW x sceneH pixels).
  void DrawScene(const Camera& camera, int width, int height, GLuint sceneTarget, int sceneW, int sceneH);
  View MakeView(const Camera& camera, int width, int height) const;
  Sunlight GatherLights();
  /// Every enabled mesh renderer with its world matrix and box, its mesh uploaded; anyBaked tells whether
  /// a static one carries baked sunlight.
  std::vector<Item> GatherItems(bool& anyBaked);
  /// Fits the sun's box to the casters ahead of the camera and batches them; marks the items inside it.
  ShadowPass PlanShadowPass(std::vector<Item>& items, const View& view, const Sunlight& lights);
  /// Groups items into instanced batches (in key order), their instances appended to instanceData_.
  std::vector<Batch> BuildBatches(std::vector<const Item*>& list, Vec3 eye, bool depthOnly);
  Batch BatchFor(const Item& item, bool depthOnly) const;
  void AddInstance(const Item& item);
  void DrawShadowPass(const ShadowPass& pass, GLuint sceneTarget, int sceneW, int sceneH);
  void PrepareSurfaceUniforms(const View& view, const Sunlight& lights, const ShadowPass& pass, bool useBaked);
  void SetSurfaceUniforms(const MeshProgram& p);
  void DrawOpaque(const std::vector<Batch>& batches);
  void DrawSky(const View& view, const Sunlight& lights);
  /// Appends this frame's blob shadows to instanceData_; how many.
  int AddBlobInstances();
  void DrawBlobShadows(const View& view, int firstInstance, int count);
  void DrawTransparent(const std::vector<Batch>& batches);
  void DrawBatches(const std::vector<Batch>& batches, bool shadowPass);
  /// Stretches the offscreen scene over the screen.
  void ScaleUpScene(int width, int height);

  Engine& engine_;
  RendererSettings settings_;
  TextureCache textures_;
  std::unique_ptr<WidgetPainter> painter_;
  RenderStats stats_;

  std::array<MeshProgram, 2 * kSurfaceFeatureSets> surfacePrograms_;  // full ones, then matte ones
  std::unique_ptr<SurfaceFrame> frame_;                               // this frame's shared uniforms
  /// The programs Start asked for, in the order Finish takes them (kStartPrograms).
  static constexpr int kStartPrograms = 7;
  std::array<PendingProgram, kStartPrograms> starting_;
  /// Passed once the driver has worked through Start's requests (a driver that cannot say when a link is
  /// done still says when it got this far).
  GLsync startFence_ = nullptr;
  SkyProgram skyProgram_, plainSkyProgram_;
  GLuint blobProgram_ = 0;
  GLint blobViewProj_ = -1;
  std::shared_ptr<const Mesh> blobQuad_;
  GLuint shadowProgram_ = 0, upscaleProgram_ = 0;
  GLint shadowViewProj_ = -1;
  GLuint skyVao_ = 0;
  GLuint instanceBuffer_ = 0;
  GLuint shadowTexture_ = 0, shadowFbo_ = 0;
  int shadowTextureSize_ = 0;
  GLuint sceneFbo_ = 0, sceneColor_ = 0, sceneDepth_ = 0;
  int sceneWidth_ = 0, sceneHeight_ = 0;
  bool sceneTargetFailed_ = false;
  bool shadowMapOn_ = false;  // this frame's shadow map holds casters
  float adaptiveScale_ = 1;

  std::map<const Mesh*, std::unique_ptr<GpuMesh>> meshes_;
  std::vector<float> instanceData_;
  uint64_t frames_ = 0;
};

}  // namespace engine
