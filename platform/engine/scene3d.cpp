#include "platform/engine/scene3d.h"

#include <algorithm>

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
    Vec3 n = Cross(b - a, c - a);
    for (int k = 0; k < 3; ++k) normals[indices[i + k]] += n;
  }
  for (auto& n : normals) n = Normalize(n);
}

void Mesh::Append(const Mesh& other, const Mat4& t) {
  uint32_t base = static_cast<uint32_t>(positions.size());
  bool hadColors = !colors.empty() || positions.empty();
  for (size_t i = 0; i < other.positions.size(); ++i) {
    positions.push_back(t.TransformPoint(other.positions[i]));
    normals.push_back(i < other.normals.size() ? Normalize(t.TransformVector(other.normals[i])) : Vec3{0, 1, 0});
    if (hadColors || !other.colors.empty()) {
      if (colors.size() < positions.size() - 1) colors.resize(positions.size() - 1, Color{});
      colors.push_back(i < other.colors.size() ? other.colors[i] : Color{});
    }
    if (!other.uvs.empty() || !uvs.empty()) {
      if (uvs.size() < positions.size() - 1) uvs.resize(positions.size() - 1, Vec2{});
      uvs.push_back(i < other.uvs.size() ? other.uvs[i] : Vec2{});
    }
  }
  for (auto idx : other.indices) indices.push_back(base + idx);
  ComputeBounds();
}

}  // namespace engine
