/*
 * Draws the engine's scene with GL ES 3.0, then the widgets over it. Start() sets the programs
 * compiling, StartDone() and WaitForStarted() let a caller poll or spread the waiting, and
 * Finish() collects the programs and makes the GL objects, so it must succeed before Render().
 * Render() picks the camera and target; DrawScene() turns components into Items and Items into
 * Batches, whose instance floats share instanceData_ and are uploaded once before the draws. The
 * frame's light, fog and shadow values wait in frame_ until a surface program first draws in that
 * frame.
 */
#include "platform/render/renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <tuple>

namespace engine {

namespace {

// Per-vertex and per-instance attribute slots shared by the scene and shadow programs.
enum : GLuint { kPos = 0, kNormal = 1, kColor = 2, kUv = 3, kModel = 4, kNormalMatrix = 8, kTint = 11, kSun = 12 };
// 29 floats, so 116 bytes an instance: the model matrix at byte 0, the normal matrix at 64, the
// tint at 100. DrawBatches() and DrawBlobShadows() write these offsets as plain numbers, and
// AddInstance() and AddBlobInstances() append in this order, so a change of layout must reach all
// four.
constexpr int kInstanceFloats = 16 + 9 + 4;         // model matrix, normal matrix, tint
// The shader text spells this 3 out in its array sizes and its loop, so the two must change
// together.
constexpr int kMaxFurtherLights = 3;                // lights besides the sun; the mesh program's array size
// About every two seconds at 60 frames a second. Between sweeps a dead mesh's buffers merely take
// up memory, as Upload() checks that an entry's mesh still lives before using it.
constexpr uint64_t kFramesBetweenMeshSweeps = 120;  // GPU copies of meshes no one holds are freed this often

// Depth precision collapses as the near plane approaches the eye, and a perspective matrix has no
// meaning with it at 0.
constexpr float kMinNearClipMetres = 0.01f;
// A perspective matrix scales by the tangent of half this angle, which is 0 at 0 degrees and grows
// without bound toward 180.
constexpr float kMinFieldOfViewDegrees = 1, kMaxFieldOfViewDegrees = 170;

// The sun's shadow box: a square across the light of this share of the shadow distance as its half side,
// centred this share of the distance ahead of the camera, this many half sides deep along the light.
constexpr float kShadowBoxRadiusShare = 0.55f;
// With a shadow distance of 100 m the half side is 55 m and the centre lies 45 m ahead: under an
// overhead sun and a level view, the square runs from 10 m behind the camera to 100 m in front of
// it.
constexpr float kShadowBoxAheadShare = 0.45f;
// A half side of 55 m gives 330 m of depth. The light's eye stands half of that, 165 m, before the
// centre, so casters well above the road still fall inside the box.
constexpr float kShadowBoxDepthPerRadius = 6;
constexpr float kShadowBoxNearMetres = 0.1f;
// Added before rounding up to whole metres: casters 4.4 m across give 2.2 + 0.5 = 2.7, hence a
// half side of 3 m.
constexpr float kShadowBoxMarginMetres = 0.5f;  // around the casters' extent
// About 8 degrees from the vertical. A look-at matrix cannot be built when its up vector runs
// along its view direction, so y will not do as up there.
constexpr float kSunOverheadCosine = 0.99f;     // past this the light's frame takes z as its up
// Depth bias of the shadow map's casters (glPolygonOffset: per unit of slope, per unit of depth precision),
// and how many texels off a surface a receiver looks its shadow up: together they keep surfaces from
// shadowing themselves.
constexpr float kShadowSlopeBias = 2, kShadowConstantBias = 4;
// Counted in texels because a texel's size in metres changes with the box: a half side of 3 m on a
// 512 map makes a texel 6 / 512 = 0.0117 m and the offset about 0.018 m.
constexpr float kShadowNormalOffsetTexels = 1.5f;

// Built with VERTEX_LIGHT for the cheapest light: the sun, ambient light, baked sunlight and fog worked out
// per vertex (both sides, for double-sided surfaces), so that the fragment stage only multiplies.
const char* kMeshVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec3 iNormal0;
layout(location = 9) in vec3 iNormal1;
layout(location = 10) in vec3 iNormal2;
layout(location = 11) in vec4 iTint;
layout(location = 12) in float aSun;
uniform mat4 uViewProj;
uniform mat4 uShadowMatrix;
uniform float uShadowNormalOffset;  // metres: looks the shadow up a little off the surface (no acne)
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv;
out vec4 vShadowPos;
out float vSun;
#ifdef VERTEX_LIGHT
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec2 uFogRange;
uniform vec3 uCameraPos;
uniform float uShadowStrength;
uniform mediump int uBaked;
uniform float uReceiveShadows;
out vec3 vLightFront;
out vec3 vLightBack;
out float vFog;
#endif
void main() {
  vSun = aSun;
  vec4 world = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPos, 1.0);
  vWorld = world.xyz;
  vNormal = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
  vColor = aColor * iTint;
  vUv = aUv;
  float nl = length(vNormal);
  vec3 offset = nl > 0.0 ? vNormal / nl * uShadowNormalOffset : vec3(0.0);
  vShadowPos = uShadowMatrix * vec4(world.xyz + offset, 1.0);
  gl_Position = uViewProj * world;
#ifdef VERTEX_LIGHT
  vec3 n = nl > 0.0 ? vNormal / nl : vec3(0.0, 1.0, 0.0);
  float sun = 1.0;
  if (uShadowStrength > 0.0 && uBaked == 1) sun = mix(1.0, aSun, uShadowStrength * uReceiveShadows);
  float ndl = dot(n, uSunDir);
  vLightFront = uAmbient + uSunColor * (max(ndl, 0.0) * sun);
  vLightBack = uAmbient + uSunColor * (max(-ndl, 0.0) * sun);
  float dist = length(world.xyz - uCameraPos);
  vFog = clamp((dist - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
#endif
}
)";

// What both surface programs take: the vertex stage's outputs and the scene's light, fog and shadows.
// Features a draw may lack (a texture, the shadow map, further lights) are compiled in or out rather
// than switched by uniforms: a software renderer runs both sides of a branch, even on a uniform.
const char* kSurfaceHead = R"(
precision highp float;
precision highp sampler2DShadow;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;
in vec4 vShadowPos;
in float vSun;
uniform sampler2D uTexture;
uniform sampler2DShadow uShadowMap;
uniform vec3 uSunDir;  // from a surface toward the sun
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform vec3 uCameraPos;
uniform float uShadowStrength;  // 0: neither a shadow map nor baked sunlight this frame
uniform int uBaked;             // 1: static shadows come from the sunlight baked into the vertices
uniform float uReceiveShadows;
out vec4 outColor;
#ifdef VERTEX_LIGHT
in vec3 vLightFront;
in vec3 vLightBack;
in float vFog;
#endif

float Fog() {
  float dist = length(vWorld - uCameraPos);
  return clamp((dist - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
}
)";

// The full surface shader. The sun's share is the mean of four shadow taps one texel off along the
// diagonals, and points beyond the map's sides or far depth count as lit. Where baked sunlight is
// in use the darker of the two wins, so a spot shadowed by both is not darkened twice. Shininess
// sets both the highlight's strength and its exponent: 0.5 gives a power of 68, halfway from 8 to
// 128.
const char* kMeshFS = R"(
uniform vec3 uLightDir[3];  // further lights without shadows
uniform vec3 uLightColor[3];
uniform int uLightCount;
uniform vec2 uShadowTexel;
uniform int uUnlit;
uniform int uAdditive;
uniform float uShininess;

float SunVisibility() {
  vec3 p = vShadowPos.xyz / vShadowPos.w;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float s = 0.0;
  s += texture(uShadowMap, vec3(p.xy + vec2(-1.0, -1.0) * uShadowTexel, p.z));
  s += texture(uShadowMap, vec3(p.xy + vec2(1.0, -1.0) * uShadowTexel, p.z));
  s += texture(uShadowMap, vec3(p.xy + vec2(-1.0, 1.0) * uShadowTexel, p.z));
  s += texture(uShadowMap, vec3(p.xy + vec2(1.0, 1.0) * uShadowTexel, p.z));
  return s * 0.25;
}

void main() {
  vec4 base = vColor;
#ifdef TEXTURED
  base *= texture(uTexture, vUv);
#endif
  vec3 color = base.rgb;
  if (uUnlit == 0) {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float ndl = max(dot(n, uSunDir), 0.0);
    float sun = 1.0;
    if (uShadowStrength > 0.0) {
      float seen = 1.0;
#ifdef SHADOW_MAP
      seen = SunVisibility();
#endif
      if (uBaked == 1) seen = min(seen, vSun);
      sun = mix(1.0, seen, uShadowStrength * uReceiveShadows);
    }
    vec3 light = uAmbient + uSunColor * ndl * sun;
#ifdef FURTHER_LIGHTS
    for (int i = 0; i < 3; ++i)
      if (i < uLightCount) light += uLightColor[i] * max(dot(n, uLightDir[i]), 0.0);
#endif
    color = base.rgb * light;
    if (uShininess > 0.0) {
      vec3 v = normalize(uCameraPos - vWorld);
      vec3 h = normalize(uSunDir + v);
      float spec = pow(max(dot(n, h), 0.0), mix(8.0, 128.0, uShininess));
      color += uSunColor * (sun * uShininess * spec * 0.7);
    }
  }
  float fog = Fog();
  if (uAdditive == 1) color *= 1.0 - fog;  // glow fades into the distance rather than into fog colour
  else color = mix(color, uFogColor, fog);
  outColor = vec4(color, base.a);
}
)";

// Matte, opaque, lit surfaces (road, ground, walls, most scenery) on the cheaper presets: the sun through
// one filtered shadow tap, ambient light, fog.
const char* kMatteFS = R"(
void main() {
  vec4 base = vColor;
#ifdef TEXTURED
  base *= texture(uTexture, vUv);
#endif
#ifdef VERTEX_LIGHT
  vec3 lit = base.rgb * (gl_FrontFacing ? vLightFront : vLightBack);
  outColor = vec4(mix(lit, uFogColor, vFog), base.a);
#else
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  float ndl = max(dot(n, uSunDir), 0.0);
  float sun = 1.0;
  if (uShadowStrength > 0.0) {
    float seen = 1.0;
#ifdef SHADOW_MAP
    vec3 p = vShadowPos.xyz / vShadowPos.w;
    float tap = texture(uShadowMap, p);
    seen = p.x > 0.0 && p.x < 1.0 && p.y > 0.0 && p.y < 1.0 && p.z < 1.0 ? tap : 1.0;
#endif
    if (uBaked == 1) seen = min(seen, vSun);
    sun = mix(1.0, seen, uShadowStrength * uReceiveShadows);
  }
  vec3 color = base.rgb * (uAmbient + uSunColor * ndl * sun);
  outColor = vec4(mix(color, uFogColor, Fog()), base.a);
#endif
}
)";

// Each instance's model matrix, as the instance buffer holds it (see AddInstance).
const char* kInstanceModel = R"(
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
mat4 Model() { return mat4(iModel0, iModel1, iModel2, iModel3); }
)";

// Takes the position and model matrix from the same slots as the surface programs, so one vertex
// array per mesh serves both passes.
const std::string kShadowVS = std::string(R"(#version 300 es
layout(location = 0) in vec3 aPos;
)") + kInstanceModel + R"(
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (Model() * vec4(aPos, 1.0)); }
)";

// Depth is written without any help from this stage, but a GL ES program does not link without a
// fragment shader.
const char* kShadowFS = R"(#version 300 es
precision mediump float;
void main() {}
)";

// One triangle with corners (-1, -1), (3, -1) and (-1, 3) covers the whole screen. The corners
// come from gl_VertexID, so the vertex array drawn with it needs no attributes.
const char* kSkyVS = R"(#version 300 es
uniform mat4 uInvViewProj;  // of the camera's rotation only
out vec4 vRay;              // linear across the screen, so worked out at the corners only
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vRay = uInvViewProj * vec4(p, 1.0, 1.0);
  gl_Position = vec4(p, 1.0, 1.0);  // on the far plane: only where nothing else was drawn
}
)";

// Has no #version line because StartSkyProgram() puts it first, followed by PLAIN when wanted.
// Below the horizon both variants reach the full ground colour at d.y = -0.125, about 7 degrees
// down. The plain gradient reaches the top colour at d.y = 0.625; at 0.2 it gives 0.32 where the
// power gives 0.38.
const char* kSkyFS = R"(
precision highp float;
in vec4 vRay;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
out vec4 outColor;
void main() {
  vec3 d = normalize(vRay.xyz / vRay.w);
  vec3 c;
#ifdef PLAIN
  // Linear in the height of the view's direction; about where pow(y, 0.6) puts the colours in between.
  if (d.y >= 0.0) c = mix(uHorizon, uTop, min(d.y * 1.6, 1.0));
  else c = mix(uHorizon, uGround, clamp(-d.y * 8.0, 0.0, 1.0));
  outColor = vec4(c, 1.0);
#else
  if (d.y >= 0.0) c = mix(uHorizon, uTop, pow(d.y, 0.6));
  else c = mix(uHorizon, uGround, clamp(-d.y * 8.0, 0.0, 1.0));
  // The sun's disc and glow as s^1024 and s^24 by squaring: two powers cost a software renderer dearly on
  // the many pixels of sky.
  float s = max(dot(d, uSunDir), 0.0);
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8, s32 = s16 * s16, s64 = s32 * s32;
  float s256 = s64 * s64 * s64 * s64, s1024 = s256 * s256 * s256 * s256;
  c += uSunColor * (s1024 * 0.9 + s16 * s8 * 0.12);
  outColor = vec4(c, 1.0);
#endif
}
)";

// The scaled-down scene stretched over the whole screen, filtered.
const char* kUpscaleVS = R"(#version 300 es
out vec2 vUv;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vUv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Takes the scene's colour alone and writes alpha 1, so whatever alpha the offscreen target holds
// does not reach the screen.
const char* kUpscaleFS = R"(#version 300 es
precision mediump float;
in vec2 vUv;
uniform sampler2D uScene;
out vec4 outColor;
void main() { outColor = vec4(texture(uScene, vUv).rgb, 1.0); }
)";

// Blob shadows: a dark patch in a rounded square (x^4 + y^4 < 1), dark under the meshes and fading past them.
const std::string kBlobVS = std::string(R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec2 aUv;
)") + kInstanceModel + R"(
layout(location = 11) in vec4 iTint;
uniform mat4 uViewProj;
out vec2 vUv;
out float vStrength;
void main() {
  vUv = aUv;
  vStrength = iTint.a;
  gl_Position = uViewProj * (Model() * vec4(aPos, 1.0));
}
)";

// Along an axis the patch keeps its full strength until x^4 = 0.4, at x of about 0.8, and fades to
// nothing at 1. As the quad is 1.25 times the object's width, 0.8 is just where the object ends,
// so the fade falls outside it.
const char* kBlobFS = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in float vStrength;
out vec4 outColor;
void main() {
  vec2 q = vUv * vUv;
  float a = smoothstep(0.0, 0.6, 1.0 - (q.x * q.x + q.y * q.y));
  outColor = vec4(0.0, 0.0, 0.0, vStrength * a);
}
)";

// The blob's extent past the meshes' (their shadow is a little wider than the car) and its height above
// their lowest point, metres.
constexpr float kBlobSpread = 1.25f;
// Applied in the owner's own frame, before its world matrix, so a scaled or tilted owner scales or
// tilts this lift as well.
constexpr float kBlobLiftMetres = 0.04f;

Vec3 Rgb(Color c) { return {c.r, c.g, c.b}; }

/// Inverse-transpose of the upper 3x3 (column-major), so that normals stay normal under any scale.
void NormalMatrix(const Mat4& m, float out[9]) {
  // Lower case letters are the 3x3 part read row by row; the capitals below are the cofactors of
  // the entries with the same letter.
  float a = m.at(0, 0), b = m.at(0, 1), c = m.at(0, 2);
  float d = m.at(1, 0), e = m.at(1, 1), f = m.at(1, 2);
  float g = m.at(2, 0), h = m.at(2, 1), i = m.at(2, 2);
  // The signs are already in the cofactors. For a scale of (2, 1, 1) they give A = 1, E = 2, I = 2
  // and a determinant of 2, so the diagonal becomes 0.5, 1, 1: normals shrink along the axis that
  // was stretched.
  float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
  float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
  float det = a * A + b * B + c * C;
  // An object flattened to nothing along an axis has a determinant of 0; it gets a zero matrix
  // instead of a division by zero, and the vertex shader tests the normal's length before dividing
  // by it.
  float s = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
  // Cofactor matrix / det is the inverse-transpose; stored column by column.
  out[0] = A * s, out[1] = D * s, out[2] = G * s;
  out[3] = B * s, out[4] = E * s, out[5] = H * s;
  out[6] = C * s, out[7] = F * s, out[8] = I * s;
}

// The sign is what matters to GatherItems(): a scale of (-1, 1, 1) gives -1, a mirrored object,
// while two negative axes cancel out to +1, which is a mere rotation.
float Determinant3(const Mat4& m) {
  return m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1)) -
         m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0)) +
         m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
}

}  // namespace

// The GPU copy of one mesh, owned by meshes_ under the mesh's address. Its destructor deletes GL
// objects, so erasing an entry needs the context to be current; names still 0 are ignored by GL.
struct Renderer::GpuMesh {
  // Weak, so that the GPU copy does not keep its mesh alive; once it expires the entry is due for
  // removal.
  std::weak_ptr<const Mesh> source;
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
  GLenum indexType = GL_UNSIGNED_INT;
  bool baked = false;  // carries baked sunlight
  Bounds bounds;
  ~GpuMesh() {
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
  }
};

/// A mesh renderer seen this frame.
struct Renderer::Item {
  // Items point into the engine's components and last for one frame's drawing.
  const MeshRenderer* renderer;
  // Owned by meshes_. It stays valid through the frame because the sweep for dead meshes runs
  // before items are gathered.
  GpuMesh* mesh;
  GLuint texture;
  Mat4 world;
  Bounds bounds;
  // The world matrix turns the mesh inside out, which reverses its triangles' winding.
  bool mirrored;
  // Set by PlanShadowPass() and read by BatchFor(), so the shadow pass is planned before the
  // camera's batches are built. Without a shadow pass it stays false.
  bool inShadowBox = false;
};

/// Instances drawn with one call: the same mesh with the same material state.
/// The camera's view of this frame.
struct Renderer::View {
  // The eye also serves for fog, highlights and sorting; the forward direction also places the
  // sun's shadow box.
  Vec3 eye, forward;
  Mat4 view, projection, viewProj;
  // Taken from viewProj, so its planes are in world space and test world bounds directly.
  Frustum frustum;
};

/// The sun (the first shadow-casting directional light) and up to kMaxFurtherLights more.
struct Renderer::Sunlight {
  // Null when no light is active. When no active light casts shadows this is the first one found,
  // so code that wants shadows must test castShadows too.
  Light* sun = nullptr;
  // Holds a usable direction even without a sun; the colour is black then.
  Vec3 toSun;  // unit, from a surface toward the sun
  Vec3 sunColor;
  // Entries from this count on stay zero. The arrays are uploaded whole, and the shader stops at
  // the count.
  int furtherCount = 0;
  float furtherDirs[kMaxFurtherLights * 3] = {}, furtherColors[kMaxFurtherLights * 3] = {};
};

/// What every surface program takes the same all frame, set on a program when it first draws in a frame.
struct Renderer::SurfaceFrame {
  // Filled by PrepareSurfaceUniforms() once a frame, then copied into programs by
  // SetSurfaceUniforms().
  Mat4 viewProj, shadowMatrix;
  Vec3 toSun, sunColor;
  int furtherCount = 0;
  float furtherDirs[kMaxFurtherLights * 3] = {}, furtherColors[kMaxFurtherLights * 3] = {};
  Vec3 ambient, fogColor;
  float fogStart = 0, fogEnd = 0;
  Vec3 eye;
  float shadowStrength = 0;  // 0: neither a shadow map nor baked sunlight this frame
  bool baked = false;
  float shadowTexel = 0;         // of the map's texture coordinates
  float shadowNormalOffset = 0;  // metres
};

// A run of instances that lie next to each other in instanceData_ and go out in one draw call.
// What Key() compares decides which items may share a batch; size, nearest and the two instance
// numbers are gathered while the batch grows and take no part in it.
struct Renderer::Batch {
  GpuMesh* mesh;
  GLuint texture;  // 0: untextured
  bool unlit, transparent, additive, doubleSided, receiveShadows, mirrored;
  float shininess;
  bool matte = false;      // drawn with the cheaper program
  bool sampleMap = false;  // lies where the shadow map reaches
  float size = 0;          // metres: the largest instance's diagonal
  float nearest = 1e30f;   // metres from the camera to the nearest instance's box
  // Counted in instances, not floats or bytes: DrawBatches() multiplies it by the stride. Batches
  // can therefore be reordered without moving their data.
  int firstInstance = 0;
  int instanceCount = 0;
  /// Batches with equal keys draw as one; the order groups program and state changes.
  auto Key() const {
    // Flags that pick a program or pipeline state come before the mesh, which is compared by
    // address: equal meshes end up side by side, but which mesh comes first may differ from run to
    // run.
    return std::make_tuple(transparent || additive, matte, doubleSided, mirrored, texture, unlit, additive, shininess,
                           receiveShadows, sampleMap, mesh);
  }
};

/// The sun's shadow map this frame: empty batches when nothing casts into it.
struct Renderer::ShadowPass {
  // World to the light's clip space. Without batches neither matrix is used to look up a shadow.
  Mat4 lightViewProj;
  Mat4 shadowMatrix;      // world to the map's texture space and depth
  float texelMetres = 0;  // one texel of the map across the light
  std::vector<Batch> batches;
};

// Builds no programs or buffers here; those wait for Start() and Finish().
Renderer::Renderer(Engine& engine, RendererSettings settings)
    : engine_(engine),
      settings_(std::move(settings)),
      textures_(engine.resources(), engine.log()),
      frame_(std::make_unique<SurfaceFrame>()) {}

// Needs the GL context to be current. It copes with a renderer at any stage of its start: programs
// still compiling are dropped, and names never filled in are 0 and skipped.
Renderer::~Renderer() {
  for (PendingProgram& p : starting_) DropProgram(p);
  if (startFence_) glDeleteSync(startFence_);
  // Done by hand so that the meshes' GL objects go here, among the other deletions, rather than
  // when the members are destroyed.
  meshes_.clear();
  painter_.reset();
  for (const MeshProgram& p : surfacePrograms_)
    if (p.id) glDeleteProgram(p.id);
  for (GLuint p : {skyProgram_.id, plainSkyProgram_.id, blobProgram_, shadowProgram_, upscaleProgram_})
    if (p) glDeleteProgram(p);
  if (skyVao_) glDeleteVertexArrays(1, &skyVao_);
  if (instanceBuffer_) glDeleteBuffers(1, &instanceBuffer_);
  if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
  if (shadowTexture_) glDeleteTextures(1, &shadowTexture_);
  if (sceneFbo_) glDeleteFramebuffers(1, &sceneFbo_);
  if (sceneColor_) glDeleteTextures(1, &sceneColor_);
  if (sceneDepth_) glDeleteRenderbuffers(1, &sceneDepth_);
}

// GLSL demands #version ahead of everything else, so the define goes between it and the shared
// text.
PendingProgram Renderer::StartSkyProgram(bool plain) {
  std::string fragment = std::string("#version 300 es\n") + (plain ? "#define PLAIN 1\n" : "") + kSkyFS;
  return StartProgram(kSkyVS, fragment.c_str(), plain ? "plain sky" : "sky");
}

// Uniforms a variant does not use have no place in it and get -1: the plain sky has neither the
// sun's direction nor its colour, which DrawSky() checks for.
bool Renderer::TakeSkyProgram(SkyProgram& p, PendingProgram& pending) {
  p.id = FinishProgram(pending, engine_.log());
  if (!p.id) return false;
  p.invViewProj = glGetUniformLocation(p.id, "uInvViewProj");
  p.top = glGetUniformLocation(p.id, "uTop");
  p.horizon = glGetUniformLocation(p.id, "uHorizon");
  p.ground = glGetUniformLocation(p.id, "uGround");
  p.sunDir = glGetUniformLocation(p.id, "uSunDir");
  p.sunColor = glGetUniformLocation(p.id, "uSunColor");
  return true;
}

// Besides the program this makes the quad that DrawBlobShadows() stretches over each object's
// extent. The quad is kept in blobQuad_, since meshes_ holds it weakly and would otherwise drop
// it.
bool Renderer::TakeBlobProgram(PendingProgram& pending) {
  blobProgram_ = FinishProgram(pending, engine_.log());
  if (!blobProgram_) return false;
  blobViewProj_ = glGetUniformLocation(blobProgram_, "uViewProj");
  // A square of side 2 on the ground, its corners at texture coordinates (+-1, +-1).
  auto quad = std::make_shared<Mesh>();
  quad->positions = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
  quad->normals.assign(4, Vec3{0, 1, 0});
  quad->uvs = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  quad->indices = {0, 1, 2, 0, 2, 3};
  quad->ComputeBounds();
  blobQuad_ = quad;
  return true;
}

// VERTEX_LIGHT goes into both stages because it adds outputs to the vertex shader that the
// fragment shader reads. The other features change the fragment stage alone, so the vertex text
// stays the same for them.
PendingProgram Renderer::StartMeshProgram(bool matte, unsigned features) {
  std::string defines = "#version 300 es\n";
  if (features & kVertexLightFeature) defines += "#define VERTEX_LIGHT 1\n";
  std::string fragment = defines;
  if (features & kTexturedFeature) fragment += "#define TEXTURED 1\n";
  if (features & kShadowMapFeature) fragment += "#define SHADOW_MAP 1\n";
  if (features & kFurtherLightsFeature) fragment += "#define FURTHER_LIGHTS 1\n";
  fragment += kSurfaceHead;
  fragment += matte ? kMatteFS : kMeshFS;
  std::string vertex = defines + kMeshVS;
  return StartProgram(vertex.c_str(), fragment.c_str(), matte ? "matte" : "mesh");
}

// Looks up the same uniforms whatever the variant. Those compiled out give -1, which glUniform
// calls ignore, so SetSurfaceUniforms() can set the full list on any variant.
bool Renderer::TakeMeshProgram(MeshProgram& p, PendingProgram& pending) {
  p.id = FinishProgram(pending, engine_.log());
  if (!p.id) return false;
  auto u = [&](const char* uniform) { return glGetUniformLocation(p.id, uniform); };
  p.viewProj = u("uViewProj");
  p.shadowMatrix = u("uShadowMatrix");
  p.shadowNormalOffset = u("uShadowNormalOffset");
  p.sunDir = u("uSunDir");
  p.sunColor = u("uSunColor");
  p.lightDir = u("uLightDir");
  p.lightColor = u("uLightColor");
  p.lightCount = u("uLightCount");
  p.ambient = u("uAmbient");
  p.fogColor = u("uFogColor");
  p.fogRange = u("uFogRange");
  p.cameraPos = u("uCameraPos");
  p.shadowStrength = u("uShadowStrength");
  p.baked = u("uBaked");
  p.shadowTexel = u("uShadowTexel");
  p.unlit = u("uUnlit");
  p.additive = u("uAdditive");
  p.shininess = u("uShininess");
  p.receiveShadows = u("uReceiveShadows");
  // glUniform1i writes to the program in use, and the sampler units set here stay with that
  // program for good.
  glUseProgram(p.id);
  // The two samplers need separate units even when a variant reads neither: GL refuses to draw
  // with samplers of different types on the same unit.
  glUniform1i(u("uTexture"), 0);
  glUniform1i(u("uShadowMap"), 1);
  return true;
}

// Starts a program and waits for it in one go, so a variant first needed in the middle of a run
// holds up that frame.
bool Renderer::MakeMeshProgram(MeshProgram& p, bool matte, unsigned features) {
  PendingProgram pending = StartMeshProgram(matte, features);
  return TakeMeshProgram(p, pending);
}

// Finds the program for a set of features, builds it at its first use and brings its uniforms up
// to date once a frame. PrepareSurfaceUniforms() must have filled frame_ before the frame's first
// call.
const Renderer::MeshProgram* Renderer::SurfaceProgram(bool matte, unsigned features) {
  // The full shader's variants come first and the matte ones after them, each indexed by its
  // feature bits: with no features the two sit at 0 and kSurfaceFeatureSets, where Finish() puts
  // them.
  MeshProgram& p = surfacePrograms_[(matte ? kSurfaceFeatureSets : 0) + features];
  // A failure is remembered, so that a broken variant is not compiled again, and its error not
  // logged again, at every draw.
  if (!p.id && !p.failed && !MakeMeshProgram(p, matte, features)) p.failed = true;
  // The plain variant is the last resort: a failure there returns null, which also ends the
  // recursion, and DrawBatches() skips the batch.
  if (p.failed) return features ? SurfaceProgram(matte, 0) : nullptr;  // drawn without what it lacks
  if (p.frameUniforms != frames_) {
    p.frameUniforms = frames_;
    SetSurfaceUniforms(p);
  }
  return &p;
}

// Starts the compiling and returns without waiting for results. The order of this list matters:
// Finish() takes the programs by their index, 0 to 6.
void Renderer::Start() {
  // The plainest of each surface program now, so that a context that cannot run them is known at once;
  // the others when a draw first needs them.
  starting_ = {StartProgram(kShadowVS.c_str(), kShadowFS, "shadow"),
               StartProgram(kUpscaleVS, kUpscaleFS, "upscale"),
               StartMeshProgram(false, 0),
               StartMeshProgram(true, 0),
               StartSkyProgram(false),
               StartSkyProgram(true),
               StartProgram(kBlobVS.c_str(), kBlobFS, "blob shadow")};
  painter_ = std::make_unique<WidgetPainter>(engine_.log(), textures_, settings_.painter);
  painter_->Start();
  // The fence passes once the driver has worked through the commands issued so far, which gives
  // StartDone() something to poll.
  startFence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();  // the driver starts on them now rather than at the next wait
}

// Polls without waiting: first the fence, then the links, then the painter. True can also mean
// that the driver cannot tell whether the links are done, in which case Finish() may still wait.
bool Renderer::StartDone() {
  if (startFence_) {
    GLenum passed = glClientWaitSync(startFence_, 0, 0);
    // A timeout is the one answer that means not yet. An error also moves on, so that a failed
    // wait cannot hold up the start for ever.
    if (passed == GL_TIMEOUT_EXPIRED) return false;
    glDeleteSync(startFence_);
    startFence_ = nullptr;
  }
  return ProgramsDone(starting_) && (!painter_ || painter_->StartDone());
}

// The count is one budget for both: WaitForPrograms() lowers it and the painter gets the rest.
// With seven programs and a count of 3, two calls wait for three each and return false; the third
// waits for the last one and leaves 2 for the painter.
bool Renderer::WaitForStarted(int count) {
  return WaitForPrograms(starting_, count) && (!painter_ || painter_->WaitForStarted(count));
}

// Takes the started programs and makes the objects a frame needs. False means the renderer cannot
// draw; a shadow map that cannot be rendered to is not such a failure.
bool Renderer::Finish() {
  Log& log = engine_.log();
  // Still set when the caller did not poll StartDone() until the fence passed.
  if (startFence_) glDeleteSync(startFence_);
  startFence_ = nullptr;
  shadowProgram_ = FinishProgram(starting_[0], log);
  upscaleProgram_ = FinishProgram(starting_[1], log);
  // The chain stops at the first program that fails and leaves the later ones pending, so they
  // need dropping below. Those already taken were cleared by FinishProgram(), and dropping them
  // does nothing.
  bool built = TakeMeshProgram(surfacePrograms_[0], starting_[2]) &&
               TakeMeshProgram(surfacePrograms_[kSurfaceFeatureSets], starting_[3]) &&
               TakeSkyProgram(skyProgram_, starting_[4]) && TakeSkyProgram(plainSkyProgram_, starting_[5]) &&
               TakeBlobProgram(starting_[6]) && shadowProgram_ && upscaleProgram_;
  for (PendingProgram& p : starting_) DropProgram(p);  // those not taken after a failure
  if (!built) return false;
  shadowViewProj_ = glGetUniformLocation(shadowProgram_, "uViewProj");
  glUseProgram(upscaleProgram_);
  glUniform1i(glGetUniformLocation(upscaleProgram_, "uScene"), 0);
  // Stays without attributes: the sky and the upscale pass make their corners from the vertex
  // number.
  glGenVertexArrays(1, &skyVao_);
  glGenBuffers(1, &instanceBuffer_);
  textures_.Init();

  glGenTextures(1, &shadowTexture_);
  // The texture needs its storage before it is attached, or the completeness check below would
  // fail.
  AllocateShadowMap();
  glGenFramebuffers(1, &shadowFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
  GLenum none = GL_NONE;
  // Depth only: no colour is written to or read from this framebuffer.
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  bool shadowsOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!shadowsOk) {
    log.Error("The shadow map cannot be rendered to here; drawing without shadows");
    glDeleteFramebuffers(1, &shadowFbo_);
    // Zero is the sign the other methods test: PlanShadowPass() then returns an empty pass, and
    // AddBlobInstances() may add blobs even though the settings ask for a shadow map.
    shadowFbo_ = 0;
  }

  return painter_->Finish();
}

// Uploads meshes and fetches textures ahead of the first frames, until the budget in milliseconds
// is spent. False means call again: the walk restarts from the beginning, but meshes already
// uploaded are found at once. The clock is read before each component, so one large mesh can
// overrun the budget, and a budget of 0 makes no progress.
bool Renderer::PrepareScene(double budgetMs) {
  const auto start = std::chrono::steady_clock::now();
  auto spent = [&] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >= budgetMs;
  };
  for (MeshRenderer* mr : engine_.FindComponents<MeshRenderer>()) {
    if (!mr->IsActiveAndEnabled() || !mr->mesh) continue;
    if (spent()) return false;
    // Called for the entry it leaves in meshes_; the result is not needed here, and a mesh without
    // indices simply gives null.
    Upload(mr->mesh);
    if (!mr->material.texture.empty()) textures_.Get(mr->material.texture);
  }
  for (Image* img : engine_.FindComponents<Image>()) {
    if (!img->IsActiveAndEnabled() || img->picture.empty()) continue;
    if (spent()) return false;
    textures_.Get(img->picture);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindVertexArray(0);
  return true;
}

// Gives the shadow texture its storage for the size in the settings, and does nothing when that
// size is already in place.
void Renderer::AllocateShadowMap() {
  int size = std::clamp(settings_.shadowMapSize, 256, 4096);
  // The clamped size is written back because the viewport and the texel arithmetic read it from
  // the settings and must match the texture.
  settings_.shadowMapSize = size;
  if (size == shadowTextureSize_) return;
  shadowTextureSize_ = size;
  glBindTexture(GL_TEXTURE_2D, shadowTexture_);
  // New storage for the same texture name: the framebuffer's attachment stays, so a change of size
  // needs no attaching again.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A sampler2DShadow needs the comparison switched on. With linear filtering, one lookup can then
  // blend neighbouring comparisons into a soft edge.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void Renderer::SetSettings(const RendererSettings& settings) {
  PainterSettings painter = settings_.painter;  // fonts are loaded once
  settings_ = settings;
  settings_.painter = painter;
  // Before Finish() there is no texture yet, and Finish() allocates it from whatever settings
  // stand by then.
  if (shadowTexture_) AllocateShadowMap();
}

// Works out the 3D scene's pixels from the settings' scale, the cap on the shorter side and the
// adaptive scale, in that order. For 1920 x 1080 with a scale of 1, a cap of 540 and an adaptive
// 0.85: the cap makes it 0.5, then 0.425, so 816 x 459.
void Renderer::SceneSize(int screenWidth, int screenHeight, int& width, int& height) const {
  screenWidth = std::max(screenWidth, 1);
  screenHeight = std::max(screenHeight, 1);
  float scale = std::isfinite(settings_.renderScale) ? Clamp(settings_.renderScale, 0.25f, 1) : 1.0f;
  int shorter = std::min(screenWidth, screenHeight);
  if (settings_.renderMaxShortSide > 0 && shorter * scale > settings_.renderMaxShortSide)
    scale = static_cast<float>(settings_.renderMaxShortSide) / shorter;
  // The adaptive share comes after the cap, so it lowers the resolution even where the cap already
  // applies. The floor matters when both are small: 0.25 times 0.25 would be 0.0625.
  scale = std::max(0.125f, scale * adaptiveScale_);
  width = std::max(1, static_cast<int>(std::lround(screenWidth * scale)));
  height = std::max(1, static_cast<int>(std::lround(screenHeight * scale)));
}

// Kept apart from the settings, so that SetSettings() does not undo it. A value that is not finite
// counts as full scale.
void Renderer::SetAdaptiveScale(float scale) { adaptiveScale_ = std::isfinite(scale) ? Clamp(scale, 0.25f, 1) : 1.0f; }

// Makes the offscreen colour and depth buffers, or resizes them when the wanted size changes. A
// failure is remembered for the rest of the run, so that it is not tried and logged each frame,
// and Render() then draws straight to the screen.
bool Renderer::EnsureSceneTarget(int width, int height) {
  if (sceneTargetFailed_) return false;
  if (sceneFbo_ && width == sceneWidth_ && height == sceneHeight_) return true;
  if (!sceneFbo_) {
    glGenFramebuffers(1, &sceneFbo_);
    glGenTextures(1, &sceneColor_);
    glGenRenderbuffers(1, &sceneDepth_);
  }
  glBindTexture(GL_TEXTURE_2D, sceneColor_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The default filter expects mipmaps, and this texture has none: without this line it would
  // count as incomplete and read as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor_, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth_);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) {
    engine_.log().Error("The scene cannot be drawn below the screen's resolution here; drawing it at full size");
    sceneTargetFailed_ = true;
    glDeleteFramebuffers(1, &sceneFbo_);
    glDeleteTextures(1, &sceneColor_);
    glDeleteRenderbuffers(1, &sceneDepth_);
    sceneFbo_ = sceneColor_ = sceneDepth_ = 0;
    return false;
  }
  // Recorded after the check, so the size always describes a target that can be drawn to.
  sceneWidth_ = width;
  sceneHeight_ = height;
  return true;
}

// Returns the mesh's GPU copy, made at the first call, or null for a mesh without indices. The
// copy is found by the mesh's address and is not refreshed, so edits to a mesh that has already
// been uploaded do not show. The pointer belongs to meshes_.
Renderer::GpuMesh* Renderer::Upload(const std::shared_ptr<const Mesh>& mesh) {
  auto it = meshes_.find(mesh.get());
  if (it != meshes_.end()) {
    // The same address may now belong to a new mesh: trust the entry only while its mesh lives.
    if (it->second->source.lock() == mesh) return it->second.get();
    meshes_.erase(it);
  }
  // A drawn-only mesh brings its packed form; any other is packed here for the upload alone.
  // Attributes a mesh lacks read the constant values DrawScene() gives them.
  PackedMesh local;
  // Holds the packed form for this call alone; the bytes are copied by glBufferData before it goes
  // away.
  if (!mesh->packed) local = Pack(*mesh);
  const PackedMesh& pm = mesh->packed ? *mesh->packed : local;
  if (pm.indexCount == 0) return nullptr;
  const Bounds b{pm.boundsMin, pm.boundsMax};
  const bool hasSun = pm.hasSun, hasUv = pm.hasUv, shortIndices = pm.shortIndices;

  auto g = std::make_unique<GpuMesh>();
  g->source = mesh;
  g->bounds = b;
  g->indexCount = static_cast<GLsizei>(pm.indexCount);
  g->indexType = shortIndices ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
  g->baked = hasSun;
  glGenVertexArrays(1, &g->vao);
  glGenBuffers(1, &g->vbo);
  glGenBuffers(1, &g->ibo);
  // The vertex array records the attribute pointers and the index buffer set while it is bound, so
  // it comes first.
  glBindVertexArray(g->vao);
  glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(pm.vertices.size()), pm.vertices.data(), GL_STATIC_DRAW);
  const auto gs = static_cast<GLsizei>(pm.stride);
  glEnableVertexAttribArray(kPos);
  glVertexAttribPointer(kPos, 3, GL_FLOAT, GL_FALSE, gs, nullptr);
  glEnableVertexAttribArray(kNormal);
  // The packed 10-10-10-2 format must be declared with four components, although the shader reads
  // three.
  glVertexAttribPointer(kNormal, 4, GL_INT_2_10_10_10_REV, GL_TRUE, gs, reinterpret_cast<void*>(PackedMesh::kNormalAt));
  glEnableVertexAttribArray(kColor);
  glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, gs, reinterpret_cast<void*>(PackedMesh::kColorAt));
  if (hasSun) {
    glEnableVertexAttribArray(kSun);
    glVertexAttribPointer(kSun, 1, GL_UNSIGNED_BYTE, GL_TRUE, gs, reinterpret_cast<void*>(PackedMesh::kSunAt));
  }
  if (hasUv) {
    glEnableVertexAttribArray(kUv);
    glVertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, gs, reinterpret_cast<void*>(static_cast<size_t>(pm.uvAt())));
  }
  // Slots 4 to 11 step once per instance instead of once per vertex. Their pointers are set at
  // each draw, because ES 3.0 has no first-instance argument and the offset must go into the
  // pointer.
  for (GLuint a = kModel; a <= kTint; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(pm.indices.size()), pm.indices.data(), GL_STATIC_DRAW);
  // Unbound so that a later index buffer binding does not end up in this vertex array.
  glBindVertexArray(0);
  GpuMesh* raw = g.get();
  meshes_[mesh.get()] = std::move(g);
  return raw;
}

// Deletes the GPU copies whose meshes are gone. Erasing returns the next entry, which keeps the
// loop's iterator valid.
void Renderer::ForgetDeadMeshes() {
  for (auto it = meshes_.begin(); it != meshes_.end();)
    it = it->second->source.expired() ? meshes_.erase(it) : std::next(it);
}

// Draws batches from the instance buffer, which must already hold their data. In the shadow pass
// the caller has set the program and state, and just the vertex pointers change here. Otherwise
// each batch picks its program, and state is sent only when it differs from what the last batch
// left.
void Renderer::DrawBatches(const std::vector<Batch>& batches, bool shadowPass) {
  const GLsizei stride = kInstanceFloats * sizeof(float);
  GLuint boundTexture = ~0u;
  const MeshProgram* program = nullptr;
  // No batch has the value -1, so the first one sets each of these whatever GL held before.
  int cull = -1, mirrored = -1, unlit = -1, additive = -1;
  float shininess = -1, receive = -1;
  for (const Batch& b : batches) {
    glBindVertexArray(b.mesh->vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // Bytes into the instance buffer: instance 10 starts at 1160.
    auto base = static_cast<size_t>(b.firstInstance) * stride;
    for (int col = 0; col < 4; ++col)
      glVertexAttribPointer(kModel + col, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + col * 16));
    for (int col = 0; col < 3; ++col)
      glVertexAttribPointer(kNormalMatrix + col, 3, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<void*>(base + 64 + col * 12));
    glVertexAttribPointer(kTint, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + 100));
    if (!shadowPass) {
      // Vertex lighting has no shadow lookup, so a matte batch that the map reaches is shaded per
      // pixel even when the settings ask for light per vertex.
      const bool mapped = b.sampleMap && shadowMapOn_;
      unsigned features = (b.texture ? kTexturedFeature : 0) | (mapped ? kShadowMapFeature : 0) |
                          (frame_->furtherCount > 0 && !b.matte ? kFurtherLightsFeature : 0) |
                          (b.matte && settings_.vertexLighting && !mapped ? kVertexLightFeature : 0);
      const MeshProgram* want = SurfaceProgram(b.matte, features);
      if (!want) continue;
      if (want != program) {
        // Each program keeps its own uniform values: state known for the last one is void.
        program = want;
        glUseProgram(program->id);
        unlit = additive = -1;
        shininess = receive = -1;
      }
      int wantCull = b.doubleSided ? 0 : 1;
      if (wantCull != cull) {
        wantCull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        cull = wantCull;
      }
      if (int m = b.mirrored ? 1 : 0; m != mirrored) {
        // Clockwise is the usual front. A mirroring transform reverses the winding, and without
        // this switch culling would drop the faces turned to the camera and gl_FrontFacing would
        // flip the normals of the rest.
        glFrontFace(m ? GL_CCW : GL_CW);
        mirrored = m;
      }
      GLuint tex = b.texture ? b.texture : textures_.white();
      if (tex != boundTexture) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex);
        boundTexture = tex;
      }
      if (int v = b.unlit ? 1 : 0; v != unlit) glUniform1i(program->unlit, unlit = v);
      if (int v = b.additive ? 1 : 0; v != additive) glUniform1i(program->additive, additive = v);
      if (b.shininess != shininess) glUniform1f(program->shininess, shininess = b.shininess);
      if (float v = b.receiveShadows ? 1.0f : 0.0f; v != receive) glUniform1f(program->receiveShadows, receive = v);
      if (b.transparent || b.additive) {
        // Colour blends; the framebuffer's alpha stays as the opaque pass left it.
        glBlendFuncSeparate(GL_SRC_ALPHA, b.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
      }
    }
    glDrawElementsInstanced(GL_TRIANGLES, b.mesh->indexCount, b.mesh->indexType, nullptr, b.instanceCount);
    stats_.Count(static_cast<int64_t>(b.mesh->indexCount / 3) * b.instanceCount);
  }
  glBindVertexArray(0);
  glFrontFace(GL_CW);
}

// Needs the opaque pass's depth in place. The view's rotation alone is inverted, because the sky
// is infinitely far and must not shift as the camera moves.
void Renderer::DrawSky(const View& view, const Sunlight& lights) {
  Mat4 rotation = view.view;
  rotation.at(0, 3) = rotation.at(1, 3) = rotation.at(2, 3) = 0;
  Mat4 inv = (view.projection * rotation).Inverse();
  const Environment& env = engine_.environment();
  const SkyProgram& sky = settings_.plainSky ? plainSkyProgram_ : skyProgram_;
  glUseProgram(sky.id);
  glUniformMatrix4fv(sky.invViewProj, 1, GL_FALSE, inv.m);
  glUniform3f(sky.top, env.skyTop.r, env.skyTop.g, env.skyTop.b);
  glUniform3f(sky.horizon, env.skyHorizon.r, env.skyHorizon.g, env.skyHorizon.b);
  glUniform3f(sky.ground, env.ground.r, env.ground.g, env.ground.b);
  if (sky.sunDir >= 0) glUniform3f(sky.sunDir, lights.toSun.x, lights.toSun.y, lights.toSun.z);
  if (sky.sunColor >= 0) glUniform3f(sky.sunColor, lights.sunColor.x, lights.sunColor.y, lights.sunColor.z);
  // Drawn after the opaque meshes, so that it shades only the pixels they left empty.
  glEnable(GL_DEPTH_TEST);
  // The sky lies at depth 1, exactly what the buffer was cleared to, so a strict less-than test
  // would reject it everywhere.
  glDepthFunc(GL_LEQUAL);
  // Left off when this returns; Render() turns depth writes back on before it clears the next
  // frame.
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(skyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  stats_.Count(1);
}

// Appends one instance per blob shadow to instanceData_ and returns how many. Blobs stand in for
// the shadow map, so none are added while a usable map is switched on.
int Renderer::AddBlobInstances() {
  if (!settings_.blobShadows || (settings_.shadowMap && shadowFbo_) || !blobProgram_) return 0;
  int count = 0;
  for (BlobShadow* blob : engine_.FindComponents<BlobShadow>()) {
    if (!blob->IsActiveAndEnabled()) continue;
    // One inside an object that has its own (a car's body in its car) is that object's already.
    bool inner = false;
    for (const Object* up = blob->object().parent(); up && !inner; up = up->parent())
      if (const BlobShadow* outer = up->GetComponent<BlobShadow>(); outer && outer->IsActiveAndEnabled()) inner = true;
    if (inner) continue;
    // The extent of the meshes under the object that cast shadows, in the object's own frame.
    const Object& owner = blob->object();
    // Measuring in the owner's frame lets the patch turn with the object; a box along the world's
    // axes would swell whenever a car stood at an angle.
    Mat4 toOwner = owner.WorldMatrix().Inverse();
    Bounds extent{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    std::vector<const Object*> pending{&owner};
    // Walks the owner and its descendants with a stack. An inactive object is dropped before its
    // children are pushed, so its whole branch is left out.
    while (!pending.empty()) {
      const Object* o = pending.back();
      pending.pop_back();
      if (!o->activeInHierarchy()) continue;
      for (const Object* child : o->children()) pending.push_back(child);
      const MeshRenderer* mr = o->GetComponent<MeshRenderer>();
      if (!mr || !mr->IsActiveAndEnabled() || !mr->mesh || !mr->castShadows) continue;
      Bounds b = TransformBounds({mr->mesh->boundsMin, mr->mesh->boundsMax}, toOwner * o->WorldMatrix());
      extent.min = {std::min(extent.min.x, b.min.x), std::min(extent.min.y, b.min.y), std::min(extent.min.z, b.min.z)};
      extent.max = {std::max(extent.max.x, b.max.x), std::max(extent.max.y, b.max.y), std::max(extent.max.z, b.max.z)};
    }
    // The extent starts inside out, with its minimum above its maximum, and is still so when no
    // caster was found.
    if (extent.min.x > extent.max.x) continue;
    Vec3 centre = (extent.min + extent.max) * 0.5f;
    // A width set on the component wins over the measured one. Meshes 1.8 m across give a half
    // width of 0.9 * 1.25 = 1.125 m.
    float halfWidth = (blob->width > 0 ? blob->width : extent.max.x - extent.min.x) * 0.5f * kBlobSpread;
    float halfLength = (blob->length > 0 ? blob->length : extent.max.z - extent.min.z) * 0.5f * kBlobSpread;
    Mat4 place = owner.WorldMatrix() *
                 Mat4::TRS({centre.x, extent.min.y + kBlobLiftMetres, centre.z}, Quat{}, {halfWidth, 1, halfLength});
    instanceData_.insert(instanceData_.end(), place.m, place.m + 16);
    // An identity normal matrix: the blob program does not read it, but the instance must fill its
    // 29 floats for the offsets to hold.
    instanceData_.insert(instanceData_.end(), {1, 0, 0, 0, 1, 0, 0, 0, 1});
    // The strength travels in the tint's alpha, where the blob's vertex shader picks it up.
    instanceData_.insert(instanceData_.end(), {0, 0, 0, Clamp(blob->strength, 0.0f, 1.0f)});
    ++count;
  }
  return count;
}

void Renderer::DrawBlobShadows(const View& view, int firstInstance, int count) {
  if (count == 0) return;
  // The first call uploads the quad and binds other buffers on the way, so the instance buffer is
  // bound again further down.
  GpuMesh* quad = Upload(blobQuad_);
  if (!quad) return;
  glUseProgram(blobProgram_);
  glUniformMatrix4fv(blobViewProj_, 1, GL_FALSE, view.viewProj.m);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  // Pulled toward the camera, so that the road under it never wins the depth test.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-2, -4);
  glBindVertexArray(quad->vao);
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  const GLsizei stride = kInstanceFloats * sizeof(float);
  auto base = static_cast<size_t>(firstInstance) * stride;
  for (int col = 0; col < 4; ++col)
    glVertexAttribPointer(kModel + col, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + col * 16));
  glVertexAttribPointer(kTint, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + 100));
  glDrawElementsInstanced(GL_TRIANGLES, quad->indexCount, quad->indexType, nullptr, count);
  glBindVertexArray(0);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  stats_.Count(static_cast<int64_t>(quad->indexCount / 3) * count);
}

// The comparison is strict, so of two cameras at equal depth the first one found wins. Null when
// no camera is enabled.
Camera* Renderer::DeepestCamera() {
  Camera* camera = nullptr;
  for (Camera* c : engine_.FindComponents<Camera>())
    if (c->IsActiveAndEnabled() && (!camera || c->depth > camera->depth)) camera = c;
  return camera;
}

// The width and height are the screen's and serve for the aspect ratio alone. The scaled scene's
// rounded size is not used here, so scaling does not alter the shape of the picture.
Renderer::View Renderer::MakeView(const Camera& camera, int width, int height) const {
  View v;
  const Object& camObj = camera.object();
  v.eye = camObj.Position();
  v.forward = camObj.Forward();
  // The world is left-handed (x right, y up, z forward): mirror x into GL's right-handed view space.
  Mat4 mirror;
  mirror.at(0, 0) = -1;
  v.view = mirror * Mat4::LookAt(v.eye, v.eye + v.forward, camObj.Up());
  float nearClip = std::max(camera.nearClip, kMinNearClipMetres);
  // A far plane at or before the near one would make the projection divide by zero or turn depth
  // around.
  float farClip = std::max(camera.farClip, nearClip * 2);
  float fieldOfView = Clamp(camera.fieldOfView, kMinFieldOfViewDegrees, kMaxFieldOfViewDegrees) * kDegToRad;
  v.projection = Mat4::Perspective(fieldOfView, static_cast<float>(width) / height, nearClip, farClip);
  v.viewProj = v.projection * v.view;
  v.frustum = Frustum::FromMatrix(v.viewProj);
  return v;
}

Renderer::Sunlight Renderer::GatherLights() {
  // The first shadow-casting directional light is the sun; up to three more add light.
  Sunlight s;
  std::vector<Light*> others;
  for (Light* l : engine_.FindComponents<Light>()) {
    if (!l->IsActiveAndEnabled()) continue;
    // The first light found holds the place until one that casts shadows takes it; later casters
    // do not displace that one. With A (no shadows), B and C (both casting), B is the sun and A
    // and C are further lights.
    if (!s.sun || (l->castShadows && !s.sun->castShadows)) {
      if (s.sun) others.push_back(s.sun);
      s.sun = l;
    } else {
      others.push_back(l);
    }
  }
  // Without any light the direction is a made-up one, so that normalising and the shaders have
  // something valid; the black colour keeps it from lighting anything.
  s.toSun = s.sun ? Normalize(-s.sun->object().Forward()) : Normalize(Vec3{0.3f, 1, 0.2f});
  s.sunColor = s.sun ? Rgb(s.sun->color) * s.sun->intensity : Vec3{};
  // Lights beyond the third further one are left out, in the order they were found and not by
  // brightness.
  s.furtherCount = std::min<int>(kMaxFurtherLights, static_cast<int>(others.size()));
  for (int i = 0; i < s.furtherCount; ++i) {
    Vec3 d = Normalize(-others[i]->object().Forward());
    Vec3 c = Rgb(others[i]->color) * others[i]->intensity;
    s.furtherDirs[i * 3] = d.x, s.furtherDirs[i * 3 + 1] = d.y, s.furtherDirs[i * 3 + 2] = d.z;
    s.furtherColors[i * 3] = c.x, s.furtherColors[i * 3 + 1] = c.y, s.furtherColors[i * 3 + 2] = c.z;
  }
  return s;
}

// Collects what could be drawn, without testing it against the view: something behind the camera
// may still cast a shadow into the picture. Sets anyBaked when a static renderer's mesh carries
// baked sunlight.
std::vector<Renderer::Item> Renderer::GatherItems(bool& anyBaked) {
  std::vector<Item> items;
  anyBaked = false;
  for (MeshRenderer* mr : engine_.FindComponents<MeshRenderer>()) {
    if (!mr->IsActiveAndEnabled() || !mr->mesh) continue;
    // Comes first because the bounds and the baked flag are read from the GPU copy.
    GpuMesh* g = Upload(mr->mesh);
    if (!g) continue;
    Mat4 world = mr->object().WorldMatrix();
    GLuint tex = mr->material.texture.empty() ? 0 : textures_.Get(mr->material.texture).texture;
    items.push_back({mr, g, tex, world, TransformBounds(g->bounds, world), Determinant3(world) < 0});
    anyBaked = anyBaked || (mr->isStatic && g->baked);
  }
  return items;
}

Renderer::Batch Renderer::BatchFor(const Item& it, bool depthOnly) const {
  // Depth alone needs no material: the shadow pass draws each mesh once for all its instances.
  if (depthOnly) return Batch{it.mesh, 0, false, false, false, false, false, false, 0};
  const Material& m = it.renderer->material;
  // Glossy surfaces join the matte ones when light is per vertex and lose their highlight. Matte
  // batches take a shininess of 0, so that surfaces differing in nothing else can share a draw.
  bool matte = settings_.cheapMatte && !m.unlit && !m.transparent && !m.additive &&
               (m.shininess <= 0 || settings_.vertexLighting);
  Batch b{it.mesh,
          it.texture,
          m.unlit,
          m.transparent,
          m.additive,
          m.doubleSided,
          it.renderer->receiveShadows,
          it.mirrored,
          matte ? 0 : m.shininess,
          matte};
  b.sampleMap = it.inShadowBox && it.renderer->receiveShadows;
  return b;
}

// The order of these three inserts is the layout that the instance attributes' offsets count on.
void Renderer::AddInstance(const Item& it) {
  const Mat4& w = it.world;
  instanceData_.insert(instanceData_.end(), w.m, w.m + 16);
  float n[9];
  NormalMatrix(w, n);
  instanceData_.insert(instanceData_.end(), n, n + 9);
  const Color& c = it.renderer->material.color;
  instanceData_.insert(instanceData_.end(), {c.r, c.g, c.b, c.a});
}

// Sorts the list in place so that items with equal keys stand together, then opens a batch at each
// change of key. Keys A, B, A become A, A, B: two batches, of two instances and one. Instances are
// appended in that order, since a draw call can only take consecutive ones.
std::vector<Renderer::Batch> Renderer::BuildBatches(std::vector<const Item*>& list, Vec3 eye, bool depthOnly) {
  std::vector<Batch> out;
  std::stable_sort(list.begin(), list.end(), [&](const Item* a, const Item* b) {
    return BatchFor(*a, depthOnly).Key() < BatchFor(*b, depthOnly).Key();
  });
  for (const Item* it : list) {
    Batch k = BatchFor(*it, depthOnly);
    if (out.empty() || out.back().Key() != k.Key()) {
      // Taken before the item's own instance is appended, so it is the index that instance is
      // about to get.
      k.firstInstance = static_cast<int>(instanceData_.size() / kInstanceFloats);
      out.push_back(k);
    }
    AddInstance(*it);
    Batch& last = out.back();
    ++last.instanceCount;
    last.size = std::max(last.size, Distance(it->bounds.min, it->bounds.max));
    // The box's closest point to the eye: each coordinate is clamped into the box, so an eye
    // inside it is at distance 0.
    Vec3 closest{Clamp(eye.x, it->bounds.min.x, it->bounds.max.x), Clamp(eye.y, it->bounds.min.y, it->bounds.max.y),
                 Clamp(eye.z, it->bounds.min.z, it->bounds.max.z)};
    last.nearest = std::min(last.nearest, Distance(closest, eye));
  }
  return out;
}

// Chooses the casters and fits the light's box to them. It also marks the items that the map
// reaches and appends the casters' instances to instanceData_, so it must run after that is
// cleared and before the camera's batches are built.
Renderer::ShadowPass Renderer::PlanShadowPass(std::vector<Item>& items, const View& view, const Sunlight& lights) {
  // The sun's shadow map covers a box around the part of the road ahead of the camera, shrunk to the
  // casters inside it (their shadows fall within their own extent across the light), so that a small
  // scene such as the showroom's car gets sharp shadows.
  ShadowPass pass;
  if (!settings_.shadowMap || !lights.sun || !lights.sun->castShadows || !shadowFbo_ || settings_.shadowStrength <= 0)
    return pass;
  const float radius = settings_.shadowDistance * kShadowBoxRadiusShare;
  const float depth = radius * kShadowBoxDepthPerRadius;
  const Vec3 lightDir = -lights.toSun;
  const Vec3 up = std::fabs(lightDir.y) > kSunOverheadCosine ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
  auto boxAround = [&](Vec3 centre, float half) {
    // The box starts half its depth before the centre, toward the sun, so that things between the
    // sun and the road are included.
    Mat4 lightView = Mat4::LookAt(centre - lightDir * (depth * 0.5f), centre, up);
    return Mat4::Orthographic(-half, half, -half, half, kShadowBoxNearMetres, depth) * lightView;
  };
  // The light's frame: x and y across the light.
  Mat4 orient = Mat4::LookAt({}, lightDir, up);
  // This frame sits at the world's origin, not at the camera, which gives the texel snapping below
  // a grid that stays put.
  Mat4 unorient = orient.Inverse();
  Vec3 lc = orient.TransformPoint(view.eye + view.forward * (settings_.shadowDistance * kShadowBoxAheadShare));
  Frustum wide = Frustum::FromMatrix(boxAround(unorient.TransformPoint(lc), radius));
  std::vector<const Item*> casters;
  // Starts inside out, so that the first caster sets both ends.
  float x0 = lc.x + radius, x1 = lc.x - radius, y0 = lc.y + radius, y1 = lc.y - radius;
  for (const Item& it : items) {
    // Static objects cast into the map only when the settings ask for it, and blended ones not at
    // all. The rest must touch the full-size box.
    if (!it.renderer->castShadows || it.renderer->material.transparent || it.renderer->material.additive ||
        (it.renderer->isStatic && !settings_.staticShadows) || !wide.Intersects(it.bounds))
      continue;
    casters.push_back(&it);
    for (int k = 0; k < 8; ++k) {
      Vec3 corner{(k & 1) ? it.bounds.max.x : it.bounds.min.x, (k & 2) ? it.bounds.max.y : it.bounds.min.y,
                  (k & 4) ? it.bounds.max.z : it.bounds.min.z};
      Vec3 p = orient.TransformPoint(corner);
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
  }
  // No batches also means no map this frame: PrepareSurfaceUniforms() reads the empty list as the
  // map being off.
  if (casters.empty()) return pass;
  // A caster that merely touches the box can reach far beyond it, so its extent is cut back to the
  // box's sides.
  x0 = std::max(x0, lc.x - radius), x1 = std::min(x1, lc.x + radius);
  y0 = std::max(y0, lc.y - radius), y1 = std::min(y1, lc.y + radius);
  // Whole metres, so that the box does not change size (and its texels with it) as cars move.
  float half = std::min(radius, std::ceil(std::max(x1 - x0, y1 - y0) * 0.5f + kShadowBoxMarginMetres));
  lc.x = (x0 + x1) * 0.5f;
  lc.y = (y0 + y1) * 0.5f;
  // Snap the centre to whole texels so that shadow edges do not crawl.
  float texel = 2 * half / settings_.shadowMapSize;
  pass.texelMetres = texel;
  // Rounding down to a multiple of the texel makes the box move in whole texels: with texels of
  // 0.0117 m, a smaller camera movement usually leaves it where it was.
  lc.x = std::floor(lc.x / texel) * texel;
  lc.y = std::floor(lc.y / texel) * texel;
  pass.lightViewProj = boxAround(unorient.TransformPoint(lc), half);
  Mat4 bias;  // clip space -1..1 to texture space 0..1
  // Halves and shifts each axis: -1 becomes 0, and 1 stays 1.
  bias.at(0, 0) = bias.at(1, 1) = bias.at(2, 2) = 0.5f;
  bias.at(0, 3) = bias.at(1, 3) = bias.at(2, 3) = 0.5f;
  pass.shadowMatrix = bias * pass.lightViewProj;
  Frustum box = Frustum::FromMatrix(pass.lightViewProj);
  // Tests all items and not the casters alone: this decides which surfaces pay for a shadow
  // lookup.
  for (Item& it : items) it.inShadowBox = box.Intersects(it.bounds);
  stats_.shadowCasters = static_cast<int>(casters.size());
  pass.batches = BuildBatches(casters, view.eye, true);
  return pass;
}

// Renders the casters' depth, then binds the scene's target and viewport again for the passes that
// follow. With no casters it returns without touching either.
void Renderer::DrawShadowPass(const ShadowPass& pass, GLuint sceneTarget, int sceneW, int sceneH) {
  if (pass.batches.empty()) return;
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glViewport(0, 0, settings_.shadowMapSize, settings_.shadowMapSize);
  // glClear respects the depth mask, so writes must be on for the clear as well as for the draws.
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  // Both sides of a mesh cast, so open or single-sided shapes still throw a shadow.
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(kShadowSlopeBias, kShadowConstantBias);
  glUseProgram(shadowProgram_);
  glUniformMatrix4fv(shadowViewProj_, 1, GL_FALSE, pass.lightViewProj.m);
  DrawBatches(pass.batches, true);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, sceneTarget);
  glViewport(0, 0, sceneW, sceneH);
}

// Gathers the frame's shared values without calling GL. It must run before the first surface draw,
// because it also sets shadowMapOn_, by which DrawBatches() picks its programs.
void Renderer::PrepareSurfaceUniforms(const View& view, const Sunlight& lights, const ShadowPass& pass, bool useBaked) {
  const Environment& env = engine_.environment();
  shadowMapOn_ = !pass.batches.empty();
  SurfaceFrame& f = *frame_;
  f.viewProj = view.viewProj;
  f.shadowMatrix = pass.shadowMatrix;
  f.toSun = lights.toSun;
  f.sunColor = lights.sunColor;
  f.furtherCount = lights.furtherCount;
  std::copy_n(lights.furtherDirs, kMaxFurtherLights * 3, f.furtherDirs);
  std::copy_n(lights.furtherColors, kMaxFurtherLights * 3, f.furtherColors);
  f.ambient = Rgb(env.ambient);
  f.fogColor = Rgb(env.fogColor);
  f.fogStart = env.fogStart;
  f.fogEnd = env.fogEnd;
  f.eye = view.eye;
  // Zero turns off both kinds of shadow in the shaders when neither is in use.
  f.shadowStrength = shadowMapOn_ || useBaked ? settings_.shadowStrength : 0.0f;
  f.baked = useBaked;
  f.shadowTexel = 1.0f / settings_.shadowMapSize;
  f.shadowNormalOffset = pass.texelMetres * kShadowNormalOffsetTexels;
}

// Makes the program current, since glUniform calls write to the one in use. Each program keeps its
// own values, so every variant drawn this frame needs its own copy.
void Renderer::SetSurfaceUniforms(const MeshProgram& p) {
  const SurfaceFrame& f = *frame_;
  glUseProgram(p.id);
  glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, f.viewProj.m);
  glUniformMatrix4fv(p.shadowMatrix, 1, GL_FALSE, f.shadowMatrix.m);
  glUniform3f(p.sunDir, f.toSun.x, f.toSun.y, f.toSun.z);
  glUniform3f(p.sunColor, f.sunColor.x, f.sunColor.y, f.sunColor.z);
  glUniform3fv(p.lightDir, kMaxFurtherLights, f.furtherDirs);
  glUniform3fv(p.lightColor, kMaxFurtherLights, f.furtherColors);
  glUniform1i(p.lightCount, f.furtherCount);
  glUniform3f(p.ambient, f.ambient.x, f.ambient.y, f.ambient.z);
  glUniform3f(p.fogColor, f.fogColor.x, f.fogColor.y, f.fogColor.z);
  glUniform2f(p.fogRange, f.fogStart, f.fogEnd);
  glUniform3f(p.cameraPos, f.eye.x, f.eye.y, f.eye.z);
  glUniform1f(p.shadowStrength, f.shadowStrength);
  glUniform1i(p.baked, f.baked ? 1 : 0);
  glUniform2f(p.shadowTexel, f.shadowTexel, f.shadowTexel);
  glUniform1f(p.shadowNormalOffset, f.shadowNormalOffset);
}

void Renderer::DrawOpaque(const std::vector<Batch>& batches) {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  DrawBatches(batches, false);
}

// Blended draws are tested against depth but do not write it, so they do not hide one another. The
// blend function itself is chosen per batch in DrawBatches().
void Renderer::DrawTransparent(const std::vector<Batch>& batches) {
  if (batches.empty()) return;
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  DrawBatches(batches, false);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

// Draws one camera's scene in two halves: first all instances are collected on the CPU, then the
// buffer is uploaded and the passes run. The screen's size sets the aspect ratio; the scene's size
// serves to restore the viewport after the shadow pass.
void Renderer::DrawScene(const Camera& camera, int width, int height, GLuint sceneTarget, int sceneW, int sceneH) {
  const View view = MakeView(camera, width, height);
  const Sunlight lights = GatherLights();
  // What meshes without baked sunlight or texture coordinates read in their stead: fully lit, (0, 0).
  glVertexAttrib1f(kSun, 1);
  glVertexAttrib2f(kUv, 0, 0);

  // Everything that could be drawn this frame.
  bool anyBaked = false;
  std::vector<Item> items = GatherItems(anyBaked);
  // Baked sunlight stands in for the static shadows that the map leaves out, so it is ignored when
  // the map draws static objects or the sun casts no shadows.
  const bool useBaked = !settings_.staticShadows && anyBaked && lights.sun && lights.sun->castShadows;

  // Cleared once a frame: casters, opaque, blended and blob instances all follow one another in
  // this array.
  instanceData_.clear();
  const ShadowPass shadow = PlanShadowPass(items, view, lights);

  std::vector<const Item*> opaque, blended;
  // An item can be culled here and still cast a shadow, as the shadow pass chose its casters from
  // the full list.
  for (const Item& it : items) {
    if (!view.frustum.Intersects(it.bounds)) {
      ++stats_.meshesCulled;
      continue;
    }
    ++stats_.meshesDrawn;
    (it.renderer->material.transparent || it.renderer->material.additive ? blended : opaque).push_back(&it);
  }
  std::vector<Batch> opaqueBatches = BuildBatches(opaque, view.eye, false);
  // Roughly front to back, so that the depth test spares shading what nearer things hide: by size first
  // (cars, then the track's cells, then the ground's big tiles), then the nearest first.
  auto sizeClass = [](const Batch& b) { return static_cast<int>(std::log2(1 + b.size)); };
  // The size class is a whole power of two: a diagonal of 4 m gives class 2, one of 30 m class 4
  // and one of 200 m class 7. Batches move while their instance data stays where it is.
  std::stable_sort(opaqueBatches.begin(), opaqueBatches.end(), [&](const Batch& a, const Batch& b) {
    int ca = sizeClass(a), cb = sizeClass(b);
    return ca != cb ? ca < cb : a.nearest < b.nearest;
  });
  // Blended effects go back to front, one draw each, so that nearer ones cover further ones.
  auto distanceTo = [&](const Item* it) { return Distance((it->bounds.min + it->bounds.max) * 0.5f, view.eye); };
  std::stable_sort(blended.begin(), blended.end(),
                   [&](const Item* a, const Item* b) { return distanceTo(a) > distanceTo(b); });
  std::vector<Batch> blendedBatches;
  for (const Item* it : blended) {
    std::vector<const Item*> one{it};
    // A list of one item yields exactly one batch, so index 0 exists. Going through BuildBatches()
    // for each item also keeps the far-to-near order, which its sorting would otherwise undo.
    blendedBatches.push_back(BuildBatches(one, view.eye, false)[0]);
  }

  // Read before the blobs are appended: it is the index of the first one.
  const int firstBlob = static_cast<int>(instanceData_.size() / kInstanceFloats);
  const int blobs = AddBlobInstances();

  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  // Must come after the last append and before the first draw, since the passes all read this one
  // buffer. It replaces the previous frame's contents whole.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData_.size() * sizeof(float)), instanceData_.data(),
               GL_STREAM_DRAW);

  DrawShadowPass(shadow, sceneTarget, sceneW, sceneH);
  PrepareSurfaceUniforms(view, lights, shadow, useBaked);
  glActiveTexture(GL_TEXTURE1);
  // Bound for reading after the shadow pass has finished writing to it. It is unbound again at the
  // end, so that the next frame does not render into a texture that is still bound for sampling.
  glBindTexture(GL_TEXTURE_2D, shadowTexture_);
  glActiveTexture(GL_TEXTURE0);

  DrawOpaque(opaqueBatches);
  // Follows the opaque meshes, because a blob darkens colour that is already there.
  DrawBlobShadows(view, firstBlob, blobs);
  DrawSky(view, lights);
  // Comes after the sky: blended meshes leave no depth behind, so a sky drawn later would paint
  // over them.
  DrawTransparent(blendedBatches);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
}

// Expects the offscreen target to be bound still, as DrawScene() leaves it, and ends with the
// screen's framebuffer bound at full size for the widgets.
void Renderer::ScaleUpScene(int width, int height) {
  // The scene's depth is not needed past here; the screen's old contents are not needed at all.
  GLenum sceneDepth = GL_DEPTH_ATTACHMENT;
  glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &sceneDepth);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The screen's own framebuffer names its buffers this way; attachment names are for framebuffer
  // objects.
  GLenum screen[3] = {GL_COLOR, GL_DEPTH, GL_STENCIL};
  glInvalidateFramebuffer(GL_FRAMEBUFFER, 3, screen);
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(upscaleProgram_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, sceneColor_);
  glBindVertexArray(skyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  stats_.Count(1);
}

// Draws one whole frame to the screen. Sizes below 1 are raised to 1, which keeps the aspect ratio
// and the scaling from dividing by zero.
void Renderer::Render(int width, int height) {
  stats_ = {};
  width = std::max(width, 1);
  height = std::max(height, 1);
  // Counting the frame also makes each surface program's uniforms out of date. The sweep belongs
  // here, before any item holds a pointer into meshes_.
  if (++frames_ % kFramesBetweenMeshSweeps == 0) ForgetDeadMeshes();

  // The deepest enabled camera draws the scene; without one only the widgets show.
  const Camera* camera = DeepestCamera();

  // Below the screen's resolution the scene goes to an offscreen target first, then is scaled up.
  int sceneW = width, sceneH = height;
  if (camera) SceneSize(width, height, sceneW, sceneH);
  // The detour through the offscreen target is taken only when the sizes differ; if the target
  // cannot be made, the scene goes to the screen at full size.
  const bool scaled = (sceneW != width || sceneH != height) && EnsureSceneTarget(sceneW, sceneH);
  if (!scaled) sceneW = width, sceneH = height;
  stats_.sceneWidth = sceneW;
  stats_.sceneHeight = sceneH;
  const GLuint sceneTarget = scaled ? sceneFbo_ : 0;

  const Color& clear = engine_.environment().skyHorizon;
  glBindFramebuffer(GL_FRAMEBUFFER, sceneTarget);
  glViewport(0, 0, sceneW, sceneH);
  // The previous frame's last passes may have left depth writes off, and glClear would then skip
  // the depth buffer.
  glDepthMask(GL_TRUE);
  glClearColor(clear.r, clear.g, clear.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  if (camera) DrawScene(*camera, width, height, sceneTarget, sceneW, sceneH);
  if (scaled) ScaleUpScene(width, height);
  // Drawn after any scaling, straight to the screen at its full size, so text stays sharp however
  // small the scene was rendered.
  painter_->DrawWidgets(engine_, width, height, stats_);
}

// Counted into a throwaway, so that the overlay does not change the frame's statistics it may be
// showing.
void Renderer::DrawOverlay(const std::vector<std::string>& lines, int width, int height) {
  RenderStats ignored;
  painter_->DrawOverlay(lines, width, height, ignored);
}

// Reads the framebuffer that is bound at the time, as RGBA with the top row first. It waits until
// the GPU has finished drawing, so it is costly in the middle of a run.
std::vector<uint8_t> Renderer::ReadPixels(int width, int height) const {
  // Widened before multiplying, so that a large picture does not overflow an int. Neither size may
  // be negative.
  std::vector<uint8_t> raw(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  // GL reads bottom row first; pictures and PNG files start at the top.
  std::vector<uint8_t> out(raw.size());
  size_t row = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::copy_n(&raw[static_cast<size_t>(height - 1 - y) * row], row, &out[static_cast<size_t>(y) * row]);
  // Blended effects leave the framebuffer's alpha below one here and there; the screen itself is opaque.
  for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
  return out;
}

}  // namespace engine
