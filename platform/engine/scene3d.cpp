/*
 * Builds triangle meshes on the CPU and packs them into interleaved bytes for a renderer. The Mesh
 * methods work on separate vertex lists; Pack merges those lists into one buffer and fills gaps in
 * the optional ones with defaults. DrawOnly wraps that buffer in a Mesh whose own lists stay
 * empty. It copies the source's bounds as they stand, so ComputeBounds has to run after the last
 * change to the positions.
 */
#include "platform/engine/scene3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

void Mesh::ComputeBounds() {
  if (positions.empty()) {
    boundsMin = boundsMax = {};
    return;
  }
  boundsMin = boundsMax = positions[0];
  for (auto& p : positions) {
    boundsMin = {std::min(boundsMin.x, p.x), std::min(boundsMin.y, p.y), std::min(boundsMin.z, p.z)};
    boundsMax = {std::max(boundsMax.x, p.x), std::max(boundsMax.y, p.y), std::max(boundsMax.z, p.z)};
  }
}

void Mesh::ComputeNormals() {
  normals.assign(positions.size(), Vec3{});
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    Vec3 a = positions[indices[i]], b = positions[indices[i + 1]], c = positions[indices[i + 2]];
    // The cross product is left unnormalised: its length is twice the triangle's area, so larger
    // triangles pull a shared vertex's normal further their way. Every index must lie within
    // positions.
    Vec3 n = Cross(b - a, c - a);
    for (int k = 0; k < 3; ++k) normals[indices[i + k]] += n;
  }
  for (auto& n : normals) n = Normalize(n);
}

void Mesh::Append(const Mesh& other, const Mat4& t) {
  uint32_t base = static_cast<uint32_t>(positions.size());
  // Decided before the loop, because positions grows inside it. An empty mesh counts as coloured,
  // so its first append stores a colour for each vertex.
  bool hadColors = !colors.empty() || positions.empty();
  for (size_t i = 0; i < other.positions.size(); ++i) {
    positions.push_back(t.TransformPoint(other.positions[i]));
    normals.push_back(i < other.normals.size() ? Normalize(t.TransformVector(other.normals[i])) : Vec3{0, 1, 0});
    if (hadColors || !other.colors.empty()) {
      // Fills in colours for vertices that came before the first coloured append. With 3
      // uncoloured vertices, the first new one makes positions 4 long, so colors grows to 3 and
      // the push below makes it 4.
      if (colors.size() < positions.size() - 1) colors.resize(positions.size() - 1, Color{});
      colors.push_back(i < other.colors.size() ? other.colors[i] : Color{});
    }
    if (!other.uvs.empty() || !uvs.empty()) {
      if (uvs.size() < positions.size() - 1) uvs.resize(positions.size() - 1, Vec2{});
      uvs.push_back(i < other.uvs.size() ? other.uvs[i] : Vec2{});
    }
  }
  // Appended indices count from the other mesh's own start: after 3 existing vertices, its index 0
  // becomes 3.
  for (auto idx : other.indices) indices.push_back(base + idx);
  ComputeBounds();
}

PackedMesh Pack(const Mesh& m) {
  PackedMesh out;
  const size_t count = m.positions.size();
  // Indices past the vertex list would read outside the buffer: such triangles are dropped.
  std::vector<uint32_t> indices;
  indices.reserve(m.indices.size());
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    if (m.indices[i] >= count || m.indices[i + 1] >= count || m.indices[i + 2] >= count) continue;
    indices.insert(indices.end(), {m.indices[i], m.indices[i + 1], m.indices[i + 2]});
  }
  if (indices.empty()) return out;
  out.hasSun = !m.bakedSun.empty();
  out.hasUv = !m.uvs.empty();
  // uvAt() reads hasSun, so both flags must be set first. The stride is 20 bytes plain, 24 with
  // sun, 28 with texture coordinates and 32 with both.
  out.stride = out.uvAt() + (out.hasUv ? 8 : 0);
  out.vertexCount = static_cast<uint32_t>(count);
  out.vertices.resize(count * out.stride);
  // Normals and colours at the precision the programs read them at anyway.
  auto byte = [](float v) { return static_cast<uint8_t>(std::lround(Clamp(v, 0, 1) * 255)); };
  auto tenBits = [](float v) {
    // The mask keeps the low ten bits of the two's complement value: -1 gives -511, stored as
    // 0x201. Without it a negative component's sign bits would spill into its neighbours. Values
    // that aren't finite become 0, since rounding them has no defined result.
    return static_cast<uint32_t>(std::lround(std::isfinite(v) ? Clamp(v, -1, 1) * 511 : 0)) & 0x3ffu;
  };
  out.boundsMin = out.boundsMax = m.positions[0];
  for (size_t i = 0; i < count; ++i) {
    uint8_t* v = out.vertices.data() + i * out.stride;
    Vec3 p = m.positions[i];
    Vec3 n = i < m.normals.size() ? m.normals[i] : Vec3{0, 1, 0};
    Color c = i < m.colors.size() ? m.colors[i] : Color{};
    uint32_t normal = tenBits(n.x) | tenBits(n.y) << 10 | tenBits(n.z) << 20;
    uint8_t colour[4] = {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
    std::memcpy(v, &p, 12);
    std::memcpy(v + PackedMesh::kNormalAt, &normal, 4);
    std::memcpy(v + PackedMesh::kColorAt, colour, 4);
    // A vertex past the end of the baked list counts as fully lit. The three padding bytes after
    // this one stay zero from the resize.
    if (out.hasSun) v[PackedMesh::kSunAt] = byte(i < m.bakedSun.size() ? m.bakedSun[i] : 1.0f);
    if (out.hasUv) {
      Vec2 uv = i < m.uvs.size() ? m.uvs[i] : Vec2{};
      std::memcpy(v + out.uvAt(), &uv, 8);
    }
    out.boundsMin = {std::min(out.boundsMin.x, p.x), std::min(out.boundsMin.y, p.y), std::min(out.boundsMin.z, p.z)};
    out.boundsMax = {std::max(out.boundsMax.x, p.x), std::max(out.boundsMax.y, p.y), std::max(out.boundsMax.z, p.z)};
  }
  // With 65536 vertices the highest index is 65535, which still fits in 16 bits. This must be set
  // before indexSize() sizes the buffer.
  out.shortIndices = count <= 0x10000;
  out.indexCount = static_cast<uint32_t>(indices.size());
  out.indices.resize(indices.size() * out.indexSize());
  if (out.shortIndices) {
    for (size_t i = 0; i < indices.size(); ++i) {
      auto narrow = static_cast<uint16_t>(indices[i]);
      std::memcpy(out.indices.data() + i * 2, &narrow, 2);
    }
  } else {
    std::memcpy(out.indices.data(), indices.data(), indices.size() * 4);
  }
  return out;
}

std::shared_ptr<const Mesh> DrawOnly(const Mesh& mesh) {
  auto out = std::make_shared<Mesh>();
  out->boundsMin = mesh.boundsMin;
  out->boundsMax = mesh.boundsMax;
  out->packed = std::make_shared<const PackedMesh>(Pack(mesh));
  return out;
}

}  // namespace engine
