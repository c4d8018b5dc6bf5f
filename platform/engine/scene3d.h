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

/// A mesh as the renderer uploads it, interleaved and packed. Each vertex: its position (3 floats), its
/// normal (10 signed bits a component in one 32-bit word), its colour (4 bytes), then its baked sunlight
/// (1 byte, padded to 4) and its texture coordinates (2 floats) only where the mesh has them; each index
/// in 2 bytes when the vertices allow, else in 4. 20 to 32 bytes a vertex against a Mesh's 40 to 52.
struct PackedMesh {
  static constexpr uint32_t kNormalAt = 12, kColorAt = 16, kSunAt = 20;
  std::vector<uint8_t> vertices;  ///< vertexCount * stride bytes
  std::vector<uint8_t> indices;   ///< indexCount * indexSize() bytes
  uint32_t vertexCount = 0, indexCount = 0, stride = 20;
  bool hasSun = false, hasUv = false, shortIndices = true;
  Vec3 boundsMin{}, boundsMax{};  ///< of the vertices

  uint32_t uvAt() const { return kSunAt + (hasSun ? 4 : 0); }
  uint32_t indexSize() const { return shortIndices ? 2 : 4; }
};

struct Mesh;
/// The packed form of a mesh. Triangles with an index past the vertices are left out; no triangles left
/// (or no vertices) gives an empty one.
PackedMesh Pack(const Mesh& mesh);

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
  /// Set on a mesh that is only ever drawn (the track's cells, see DrawOnly()): the lists above are then
  /// empty and this, half their size, is what a renderer uploads, again whenever it needs to (a new GL
  /// context). Nothing that reads a mesh's points (colliders, the sun's bake) may be given such a mesh.
  std::shared_ptr<const PackedMesh> packed;

  int triangleCount() const { return static_cast<int>((packed ? packed->indexCount : indices.size()) / 3); }
  void ComputeBounds();
  /// Flat normals are the caller's business; this averages per vertex.
  void ComputeNormals();
  /// Appends another mesh moved by a transform.
  void Append(const Mesh& other, const Mat4& transform);
};

/// A mesh for drawing only: the same bounds, its vertices and triangles packed (Mesh::packed).
std::shared_ptr<const Mesh> DrawOnly(const Mesh& mesh);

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

/// A soft dark patch on the ground under the object (a car), which the cheaper quality presets draw in
/// place of its shadow from the sun. It lies under the object's meshes, in its own frame (x across, z
/// along, at the lowest point), and as large as they are unless sized here.
class BlobShadow : public Component {
 public:
  float width = 0;        ///< metres across; 0: the meshes' extent
  float length = 0;       ///< metres along; 0: the meshes' extent
  float strength = 0.7f;  ///< darkness at its middle, 0..1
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
