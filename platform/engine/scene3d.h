// What the renderer draws: meshes with materials, lights, cameras and the scene's environment.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/widgets.h"

namespace engine {

/// Triangle mesh in the object's local space. Colours are per vertex (white when absent).
struct Mesh {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Color> colors;
  std::vector<Vec2> uvs;
  std::vector<uint32_t> indices;
  /// Share of the sun's light that reaches each vertex past the static scene (1 lit .. 0 in shadow),
  /// baked when the scene is built; drawn when static shadows are not drawn each frame. Empty: all lit.
  std::vector<float> bakedSun;
  Vec3 boundsMin{}, boundsMax{};

  int triangleCount() const { return static_cast<int>(indices.size() / 3); }
  void ComputeBounds();
  /// Flat normals are the caller's business; this averages per vertex.
  void ComputeNormals();
  /// Appends another mesh moved by a transform.
  void Append(const Mesh& other, const Mat4& transform);
};

struct Material {
  Color color{};
  std::string texture;  ///< picture path; empty: untextured
  bool unlit = false;
  bool transparent = false;  ///< alpha-blended, drawn after opaque geometry
  bool additive = false;     ///< glow effects
  bool doubleSided = false;
  float shininess = 0;  ///< 0 matte .. 1 glossy
};

class MeshRenderer : public Component {
 public:
  std::shared_ptr<const Mesh> mesh;
  Material material;
  bool castShadows = true;
  bool receiveShadows = true;
  /// Never moves (track geometry): its shadows may be baked into the scene instead of drawn each frame.
  bool isStatic = false;
};

class Light : public Component {
 public:
  /// Directional: shines along the object's forward axis.
  Color color{1, 1, 1, 1};
  float intensity = 1;
  bool castShadows = true;
};

class Camera : public Component {
 public:
  float fieldOfView = 60;  ///< vertical, degrees
  float nearClip = 0.3f;   ///< metres
  float farClip = 1000;    ///< metres
  /// Among enabled cameras the highest depth draws the scene.
  int depth = 0;
};

/// Per-scene look: sky gradient, ambient light and fog. Reset to these defaults when a scene loads.
struct Environment {
  Color skyTop{0.32f, 0.55f, 0.88f, 1};
  Color skyHorizon{0.75f, 0.85f, 0.95f, 1};
  Color ground{0.35f, 0.45f, 0.3f, 1};
  Color ambient{0.45f, 0.45f, 0.5f, 1};
  Color fogColor{0.75f, 0.85f, 0.95f, 1};
  float fogStart = 150;  ///< metres
  float fogEnd = 600;    ///< metres
};

}  // namespace engine
