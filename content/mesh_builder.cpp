/*
 * Builds low-poly meshes from flat-coloured faces and cuts finished ones into grid cells. The
 * shape methods work out corner points and pass them down to Triangle and Quad, which append to
 * the builder's one shared mesh. Faces don't share vertices, so each keeps its own normal and
 * colour. Solid shapes compare a face's normal with an inner point and reverse the corner order
 * when it points inward. Finish comes last because it moves the mesh out; SplitIntoCells works on
 * any mesh and needs no builder.
 */
#include "content/mesh_builder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace content {

using engine::Cross;
using engine::Dot;
using engine::Normalize;

Color Shade(Color c, float f) {
  return {std::fmin(c.r * f, 1.f), std::fmin(c.g * f, 1.f), std::fmin(c.b * f, 1.f), c.a};
}
// t is not clamped; values outside 0..1 extrapolate past a or b.
Color Mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

void MeshBuilder::Triangle(Vec3 a, Vec3 b, Vec3 c, Color color) {
  a = P(a);
  b = P(b);
  c = P(c);
  Vec3 n = Normalize(Cross(b - a, c - a));
  // Read before the pushes, so it is the index of the first new vertex.
  auto base = static_cast<uint32_t>(mesh.positions.size());
  for (Vec3 p : {a, b, c}) {
    mesh.positions.push_back(p);
    mesh.normals.push_back(n);
    mesh.colors.push_back(color);
  }
  mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2});
  PadUvs();
}

void MeshBuilder::Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color) {
  a = P(a);
  b = P(b);
  c = P(c);
  d = P(d);
  // The cross product of the diagonals points the same way as that of the edges, and still gives a
  // direction when two neighbouring corners coincide.
  Vec3 n = Normalize(Cross(c - a, d - b));
  auto base = static_cast<uint32_t>(mesh.positions.size());
  for (Vec3 p : {a, b, c, d}) {
    mesh.positions.push_back(p);
    mesh.normals.push_back(n);
    mesh.colors.push_back(color);
  }
  mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  PadUvs();
}

void MeshBuilder::Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color, const engine::Vec2 (&uv)[4]) {
  // Earlier vertices get plainUv here, so the resize below only ever cuts. With 12 vertices
  // before, uvs is brought to 12, the quad makes 16 positions, uvs is cut back to 12 and the four
  // given ones make 16 again.
  mesh.uvs.resize(mesh.positions.size(), plainUv);
  Quad(a, b, c, d, color);
  mesh.uvs.resize(mesh.positions.size() - 4);
  mesh.uvs.insert(mesh.uvs.end(), uv, uv + 4);
}

// Corners must run around the outline, in either direction. For a unit square facing +z with
// inside at z = 1, the dot product is negative, so the order is reversed and the quad faces -z.
void MeshBuilder::QuadFacingAway(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 inside, Color color) {
  Vec3 n = Cross(c - a, d - b);
  Vec3 mid = (a + b + c + d) * 0.25f;
  if (Dot(n, mid - inside) < 0)
    Quad(d, c, b, a, color);
  else
    Quad(a, b, c, d, color);
}

// Corner index bits choose the side: bit 0 is +x, bit 1 is +y, bit 2 is +z. The corner average
// serves as the inner point, so the shape should be convex.
void MeshBuilder::Hexahedron(const Vec3 (&k)[8], Color color) {
  Vec3 centre{};
  for (auto& p : k) centre += p;
  centre = centre * (1.0f / 8);
  // Faces by corner bits; a light top and a darker underside make the low-poly shapes read well.
  QuadFacingAway(k[0], k[1], k[3], k[2], centre, Shade(color, 0.92f));  // -z
  QuadFacingAway(k[4], k[5], k[7], k[6], centre, Shade(color, 0.92f));  // +z
  QuadFacingAway(k[0], k[2], k[6], k[4], centre, Shade(color, 0.85f));  // -x
  QuadFacingAway(k[1], k[3], k[7], k[5], centre, Shade(color, 0.85f));  // +x
  QuadFacingAway(k[2], k[3], k[7], k[6], centre, color);                // +y
  QuadFacingAway(k[0], k[1], k[5], k[4], centre, Shade(color, 0.6f));   // -y
}

// h holds half extents, and r turns the box about its centre c. Corner 5 (bits 101), for example,
// is +x, -y, +z.
void MeshBuilder::Box(Vec3 c, Vec3 h, Color color, Quat r) {
  Vec3 k[8];
  for (int i = 0; i < 8; ++i) k[i] = c + r.Rotate({(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
  Hexahedron(k, color);
}

// tx and tz scale only the top corners and shiftTopZ slides only those, so the base keeps its full
// size.
void MeshBuilder::TaperedBox(Vec3 c, Vec3 h, float tx, float tz, Color color, float shiftTopZ) {
  Vec3 k[8];
  for (int i = 0; i < 8; ++i) {
    bool top = i & 2;
    float sx = top ? tx : 1, sz = top ? tz : 1;
    k[i] = c + Vec3{((i & 1) ? h.x : -h.x) * sx, top ? h.y : -h.y, ((i & 4) ? h.z : -h.z) * sz + (top ? shiftTopZ : 0)};
  }
  Hexahedron(k, color);
}

void MeshBuilder::Prism(Vec3 base, float r0, float r1, float height, int sides, Color color, bool capTop) {
  const float step = 2 * std::numbers::pi_v<float> / sides;
  Vec3 top = base + Vec3{0, height, 0};
  Vec3 inside = base + Vec3{0, height * 0.5f, 0};
  for (int i = 0; i < sides; ++i) {
    float a0 = i * step, a1 = (i + 1) * step;
    Vec3 d0{std::sin(a0), 0, std::cos(a0)}, d1{std::sin(a1), 0, std::cos(a1)};
    Vec3 b0 = base + d0 * r0, b1 = base + d1 * r0, t0 = top + d0 * r1, t1 = top + d1 * r1;
    // Fake sunlight: sides range from 0.6 to 1.0 of the colour, brightest near 0.8 radians from +z
    // towards +x.
    Color side = Shade(color, 0.8f + 0.2f * std::cos(a0 - 0.8f));
    // With almost no top radius, t0 and t1 meet at the tip, so one triangle replaces the quad and
    // the cap is dropped.
    if (r1 < 1e-4f) {
      Vec3 n = Cross(b1 - b0, top - b0);
      if (Dot(n, (b0 + b1) * 0.5f - inside) < 0)
        Triangle(b1, b0, top, side);
      else
        Triangle(b0, b1, top, side);
    } else {
      QuadFacingAway(b0, b1, t1, t0, inside, side);
    }
    // No bottom cap: props stand on the ground.
    if (capTop && r1 >= 1e-4f) Triangle(top, t0, t1, color);
  }
}

void MeshBuilder::CylinderX(Vec3 c, float r, float hw, int sides, Color side, Color cap) {
  const float step = 2 * std::numbers::pi_v<float> / sides;
  for (int i = 0; i < sides; ++i) {
    float a0 = i * step, a1 = (i + 1) * step;
    Vec3 d0{0, std::sin(a0) * r, std::cos(a0) * r}, d1{0, std::sin(a1) * r, std::cos(a1) * r};
    Vec3 l{-hw, 0, 0}, rr{hw, 0, 0};
    QuadFacingAway(c + l + d0, c + rr + d0, c + rr + d1, c + l + d1, c, side);
    Vec3 capL = c + l, capR = c + rr;
    // The cap triangle's normal, tested against the outward x direction; the two ends need
    // opposite corner orders.
    Vec3 n = Cross(d1 - d0, capL - (c + l + d0));
    if (Dot(n, Vec3{-1, 0, 0}) > 0)
      Triangle(c + l + d0, c + l + d1, capL, cap);
    else
      Triangle(c + l + d1, c + l + d0, capL, cap);
    n = Cross(d1 - d0, capR - (c + rr + d0));
    if (Dot(n, Vec3{1, 0, 0}) > 0)
      Triangle(c + rr + d0, c + rr + d1, capR, cap);
    else
      Triangle(c + rr + d1, c + rr + d0, capR, cap);
  }
}

void MeshBuilder::Beam(Vec3 a, Vec3 b, float t, Color color) {
  Vec3 d = b - a;
  float length = engine::Length(d);
  // Too short to have a usable direction, so nothing is added.
  if (length < 1e-5f) return;
  // A bar standing upright would have no "up" to look along: lean its frame on +z instead.
  Vec3 up = std::fabs(d.y) > 0.99f * length ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
  // t is half the bar's thickness; the length runs along the box's local z.
  Box((a + b) * 0.5f, {t, t, length / 2}, color, Quat::LookRotation(d, up));
}

// Fans triangles around the corner average, so a square gives four. Each is turned towards facing
// on its own, so the outline may run either way, but the average must see all edges or triangles
// overlap.
void MeshBuilder::Polygon(const std::vector<Vec3>& k, Vec3 facing, Color color) {
  if (k.size() < 3) return;
  Vec3 centre{};
  for (Vec3 p : k) centre += p;
  centre = centre * (1.0f / k.size());
  for (size_t i = 0; i < k.size(); ++i) {
    Vec3 a = k[i], b = k[(i + 1) % k.size()];
    if (Dot(Cross(a - centre, b - centre), facing) < 0)
      Triangle(centre, b, a, color);
    else
      Triangle(centre, a, b, color);
  }
}

void MeshBuilder::Rock(Vec3 c, float s, Color color, uint32_t seed) {
  Dice d(seed);
  Vec3 v[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -0.3f, 0}, {0, 0, 1}, {0, 0, -1}};
  // Scaling along each axis keeps the corners on their axes around c, which lets c serve as the
  // inner point below. Braces evaluate left to right, so changing the order of these draws changes
  // the rock for a given seed.
  for (auto& p : v) p = Vec3{p.x * d.Range(0.7f, 1.3f), p.y * d.Range(0.5f, 1.0f), p.z * d.Range(0.7f, 1.3f)} * s + c;
  const int faces[8][3] = {{0, 2, 4}, {4, 2, 1}, {1, 2, 5}, {5, 2, 0}, {0, 4, 3}, {4, 1, 3}, {1, 5, 3}, {5, 0, 3}};
  for (auto& f : faces) {
    Vec3 a = v[f[0]], b = v[f[1]], e = v[f[2]];
    Color col = Shade(color, d.Range(0.85f, 1.1f));
    if (Dot(Cross(b - a, e - a), (a + b + e) * (1.0f / 3) - c) < 0)
      Triangle(a, e, b, col);
    else
      Triangle(a, b, e, col);
  }
}

std::vector<std::shared_ptr<const engine::Mesh>> SplitIntoCells(const engine::Mesh& m, float cellSize) {
  std::vector<std::shared_ptr<const engine::Mesh>> out;
  // Written as a negation so that a NaN cell size is refused too.
  if (m.indices.size() < 3 || !(cellSize > 0)) return out;
  // Each triangle's cell by its centre, then the cells one at a time in key order (the same split on every
  // build), each taking its triangles in the mesh's order and its vertices as they first appear.
  struct Placed {
    std::pair<int, int> cell;  // (z, x) in cells
    size_t first;              // the triangle's first index in m.indices
  };
  std::vector<Placed> triangles;
  const size_t vertexCount = m.positions.size();
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    uint32_t i0 = m.indices[t], i1 = m.indices[t + 1], i2 = m.indices[t + 2];
    // A triangle with an index past the vertices is left out.
    if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
    Vec3 c = (m.positions[i0] + m.positions[i1] + m.positions[i2]) * (1.0f / 3);
    // floor keeps cells even across zero: x = -3 with size 10 lands in cell -1, where a plain cast
    // would merge it into cell 0. Triangles are not cut, so a mesh can reach past its cell's edge.
    triangles.push_back(
        {{static_cast<int>(std::floor(c.z / cellSize)), static_cast<int>(std::floor(c.x / cellSize))}, t});
  }
  std::stable_sort(triangles.begin(), triangles.end(),
                   [](const Placed& a, const Placed& b) { return a.cell < b.cell; });
  // One remap for all cells: a source vertex's index in the cell being built, valid where its stamp is
  // that cell's number.
  std::vector<uint32_t> local(vertexCount), stamp(vertexCount, ~0u);
  uint32_t number = 0;
  for (size_t begin = 0; begin < triangles.size(); ++number) {
    size_t end = begin;
    while (end < triangles.size() && triangles[end].cell == triangles[begin].cell) ++end;
    engine::Mesh dst;
    for (size_t k = begin; k < end; ++k)
      for (size_t j = 0; j < 3; ++j) {
        uint32_t i = m.indices[triangles[k].first + j];
        // The first use in this cell copies the vertex; later uses take its local index. Comparing
        // with the cell number saves clearing the table between cells, and a vertex used in two
        // cells is copied into both.
        if (stamp[i] != number) {
          stamp[i] = number;
          local[i] = static_cast<uint32_t>(dst.positions.size());
          dst.positions.push_back(m.positions[i]);
          if (i < m.normals.size()) dst.normals.push_back(m.normals[i]);
          if (i < m.colors.size()) dst.colors.push_back(m.colors[i]);
          if (i < m.uvs.size()) dst.uvs.push_back(m.uvs[i]);
          if (i < m.bakedSun.size()) dst.bakedSun.push_back(m.bakedSun[i]);
        }
        dst.indices.push_back(local[i]);
      }
    dst.ComputeBounds();
    out.push_back(std::make_shared<const engine::Mesh>(std::move(dst)));
    begin = end;
  }
  return out;
}

// Takes over positions, normals, colours and indices, but not other's uvs or bakedSun. Indices
// shift by the vertices already present: with 24, index 2 becomes 26. other must not be this
// builder's own mesh, whose arrays grow while being read.
void MeshBuilder::Append(const engine::Mesh& other) {
  const auto first = static_cast<uint32_t>(mesh.positions.size());
  mesh.positions.insert(mesh.positions.end(), other.positions.begin(), other.positions.end());
  mesh.normals.insert(mesh.normals.end(), other.normals.begin(), other.normals.end());
  mesh.colors.insert(mesh.colors.end(), other.colors.begin(), other.colors.end());
  mesh.indices.reserve(mesh.indices.size() + other.indices.size());
  for (uint32_t i : other.indices) mesh.indices.push_back(first + i);
  PadUvs();
}

std::shared_ptr<const engine::Mesh> MeshBuilder::Finish() {
  // Bounds must be set before the move, as the result is const.
  mesh.ComputeBounds();
  return std::make_shared<const engine::Mesh>(std::move(mesh));
}

}  // namespace content
