// Builds low-poly, flat-shaded, vertex-coloured meshes from boxes, prisms, cylinders and cones.
// Faces wind so that Cross(b - a, c - a) points out of the solid, as the engine's normals expect.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/scene3d.h"

namespace content {

using engine::Color;
using engine::Mat4;
using engine::Quat;
using engine::Vec3;

class MeshBuilder {
 public:
  engine::Mesh mesh;

  /// Everything added is moved by this transform first (identity by default).
  Mat4 transform;
  /// Where shapes added without texture coordinates sample the picture, once any shape has them.
  engine::Vec2 plainUv{};

  void Triangle(Vec3 a, Vec3 b, Vec3 c, Color color);
  /// A flat quad a-b-c-d; turned around when its normal points towards `inside`.
  void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color);
  void QuadFacingAway(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 inside, Color color);
  /// The same with a texture coordinate at each corner.
  void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color, const engine::Vec2 (&uv)[4]);
  /// Eight corners: bit 0 picks +x, bit 1 +y, bit 2 +z of an (as yet unbent) box.
  void Hexahedron(const Vec3 (&corners)[8], Color color);
  /// Axis-aligned box around centre with half sizes, turned by rotation.
  void Box(Vec3 centre, Vec3 half, Color color, Quat rotation = {});
  /// Box whose top is narrower (taper 0..1 of the bottom's half sizes in x and z): cabins, roofs, stands.
  void TaperedBox(Vec3 centre, Vec3 half, float taperX, float taperZ, Color color, float shiftTopZ = 0);
  /// Closed prism along +Y from base centre: `sides` sides, radius at the bottom and at the top.
  void Prism(Vec3 base, float radiusBottom, float radiusTop, float height, int sides, Color color, bool capTop = true);
  /// Closed cylinder along the X axis (wheels), centred.
  void CylinderX(Vec3 centre, float radius, float halfWidth, int sides, Color side, Color cap);
  /// A square-sectioned bar from a to b (pillars, rails, posts lying down).
  void Beam(Vec3 a, Vec3 b, float halfThickness, Color color);
  /// A flat convex polygon (its corners in order either way round), its front turned towards `facing`.
  void Polygon(const std::vector<Vec3>& corners, Vec3 facing, Color color);
  /// Rough rock: a squashed, jittered octahedron-like blob (seeded, so it is always the same).
  void Rock(Vec3 centre, float size, Color color, uint32_t seed);

  /// Another builder's mesh added as it is (positions, normals, colours; no texture coordinates).
  void Append(const engine::Mesh& other);

  std::shared_ptr<const engine::Mesh> Finish();

 private:
  Vec3 P(Vec3 p) const { return transform.TransformPoint(p); }
  /// Texture coordinates for every vertex so far, once a shape has had any.
  void PadUvs() {
    if (!mesh.uvs.empty()) mesh.uvs.resize(mesh.positions.size(), plainUv);
  }
};

/// The mesh cut into square cells of the ground (x, z) by where each triangle's centre lies, so that the
/// renderer can leave out the cells it does not see. Empty cells are left out; the order is row by row.
std::vector<std::shared_ptr<const engine::Mesh>> SplitIntoCells(const engine::Mesh& mesh, float cellSize);

/// Small deterministic generator for placing scenery and shaping props.
class Dice {
 public:
  explicit Dice(uint32_t seed) : s_(seed * 2654435761u + 1013904223u) {}
  uint32_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
  }
  float Unit() { return (Next() & 0xFFFFFF) / static_cast<float>(0x1000000); }
  float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
  int Below(int n) { return n > 0 ? static_cast<int>(Next() % static_cast<uint32_t>(n)) : 0; }

 private:
  uint32_t s_;
};

Color Shade(Color c, float factor);
Color Mix(Color a, Color b, float t);

}  // namespace content
