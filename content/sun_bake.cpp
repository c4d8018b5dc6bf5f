#include "content/sun_bake.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/engine/engine.h"
#include "platform/physics/vehicle.h"

namespace content {

namespace {

using engine::Vec3;

struct Triangle {
  Vec3 a, e1, e2;  // a corner and the two edges from it
};

/// Caster triangles in square columns of the ground (x, z), each column with the height of its highest
/// point, so that a ray climbing toward the sun skips the columns it passes above.
class Columns {
 public:
  static constexpr float kCell = 4;  // metres

  explicit Columns(const std::vector<const engine::Mesh*>& casters) {
    bool any = false;
    for (const engine::Mesh* m : casters)
      for (const Vec3& p : m->positions) {
        if (!any) lo_ = hi_ = p, any = true;
        lo_ = {std::min(lo_.x, p.x), std::min(lo_.y, p.y), std::min(lo_.z, p.z)};
        hi_ = {std::max(hi_.x, p.x), std::max(hi_.y, p.y), std::max(hi_.z, p.z)};
      }
    if (!any) return;
    nx_ = static_cast<int>((hi_.x - lo_.x) / kCell) + 1;
    nz_ = static_cast<int>((hi_.z - lo_.z) / kCell) + 1;
    cells_.assign(static_cast<size_t>(nx_) * nz_, {});
    for (const engine::Mesh* m : casters) {
      const size_t n = m->positions.size();
      for (size_t i = 0; i + 2 < m->indices.size(); i += 3) {
        uint32_t i0 = m->indices[i], i1 = m->indices[i + 1], i2 = m->indices[i + 2];
        if (i0 >= n || i1 >= n || i2 >= n) continue;
        Vec3 a = m->positions[i0], b = m->positions[i1], c = m->positions[i2];
        auto index = static_cast<uint32_t>(triangles_.size());
        triangles_.push_back({a, b - a, c - a});
        int x0 = X(std::min({a.x, b.x, c.x})), x1 = X(std::max({a.x, b.x, c.x}));
        int z0 = Z(std::min({a.z, b.z, c.z})), z1 = Z(std::max({a.z, b.z, c.z}));
        float top = std::max({a.y, b.y, c.y});
        for (int z = z0; z <= z1; ++z)
          for (int x = x0; x <= x1; ++x) {
            Cell& cell = cells_[static_cast<size_t>(z) * nx_ + x];
            cell.triangles.push_back(index);
            cell.top = std::max(cell.top, top);
          }
      }
    }
  }

  /// Whether the ray from `from` along the unit direction `dir` (rising) meets a caster.
  bool Blocked(Vec3 from, Vec3 dir) const {
    if (cells_.empty() || dir.y <= 0) return false;
    // Walk the columns under the ray (2D DDA) until it climbs above every caster or leaves the grid.
    float gx = (from.x - lo_.x) / kCell, gz = (from.z - lo_.z) / kCell;
    int x = static_cast<int>(std::floor(gx)), z = static_cast<int>(std::floor(gz));
    int stepX = dir.x > 0 ? 1 : -1, stepZ = dir.z > 0 ? 1 : -1;
    float inf = 1e30f;
    float dx = std::fabs(dir.x) > 1e-9f ? kCell / std::fabs(dir.x) : inf;  // ray length per column across
    float dz = std::fabs(dir.z) > 1e-9f ? kCell / std::fabs(dir.z) : inf;
    float nextX = std::fabs(dir.x) > 1e-9f ? ((dir.x > 0 ? x + 1 - gx : gx - x) * kCell) / std::fabs(dir.x) : inf;
    float nextZ = std::fabs(dir.z) > 1e-9f ? ((dir.z > 0 ? z + 1 - gz : gz - z) * kCell) / std::fabs(dir.z) : inf;
    float t = 0;
    while (from.y + dir.y * t <= hi_.y) {
      if (x >= 0 && z >= 0 && x < nx_ && z < nz_) {
        const Cell& cell = cells_[static_cast<size_t>(z) * nx_ + x];
        if (from.y + dir.y * t <= cell.top)
          for (uint32_t i : cell.triangles)
            if (Hits(triangles_[i], from, dir)) return true;
      } else if ((x < 0 && stepX < 0) || (z < 0 && stepZ < 0) || (x >= nx_ && stepX > 0) || (z >= nz_ && stepZ > 0)) {
        return false;  // outside and going further out
      }
      if (nextX < nextZ) {
        t = nextX;
        nextX += dx;
        x += stepX;
      } else {
        t = nextZ;
        nextZ += dz;
        z += stepZ;
      }
      if (t >= inf) return false;
    }
    return false;
  }

 private:
  struct Cell {
    std::vector<uint32_t> triangles;
    float top = -1e30f;
  };
  int X(float x) const { return std::clamp(static_cast<int>((x - lo_.x) / kCell), 0, nx_ - 1); }
  int Z(float z) const { return std::clamp(static_cast<int>((z - lo_.z) / kCell), 0, nz_ - 1); }

  // Möller-Trumbore, either face, hits a little past the start only.
  static bool Hits(const Triangle& tri, Vec3 from, Vec3 dir) {
    Vec3 p = engine::Cross(dir, tri.e2);
    float det = engine::Dot(tri.e1, p);
    if (std::fabs(det) < 1e-9f) return false;
    float inv = 1 / det;
    Vec3 s = from - tri.a;
    float u = engine::Dot(s, p) * inv;
    if (u < 0 || u > 1) return false;
    Vec3 q = engine::Cross(s, tri.e1);
    float v = engine::Dot(dir, q) * inv;
    if (v < 0 || u + v > 1) return false;
    return engine::Dot(tri.e2, q) * inv > 0.02f;
  }

  Vec3 lo_{}, hi_{};
  int nx_ = 0, nz_ = 0;
  std::vector<Cell> cells_;
  std::vector<Triangle> triangles_;
};

}  // namespace

void BakeSunlight(const std::vector<engine::Mesh*>& receivers, const std::vector<const engine::Mesh*>& casters,
                  Vec3 towardsSun) {
  Vec3 dir = engine::Normalize(towardsSun);
  if (dir.y <= 0.01f) return;
  Columns columns(casters);
  for (engine::Mesh* m : receivers) {
    m->bakedSun.assign(m->positions.size(), 1.0f);
    for (size_t i = 0; i < m->positions.size(); ++i) {
      Vec3 n = i < m->normals.size() ? m->normals[i] : Vec3{0, 1, 0};
      // A face turned from the sun is dark anyway; start a few centimetres off the surface, so that a
      // vertex does not shade itself.
      if (engine::Dot(n, dir) <= 0) continue;
      if (columns.Blocked(m->positions[i] + n * 0.05f, dir)) m->bakedSun[i] = 0;
    }
  }
}

void GiveBlobShadows(engine::Resources& resources, const std::vector<std::string>& templatePaths) {
  for (const std::string& path : templatePaths) {
    const engine::Resources::TemplateBuilder* found = resources.FindTemplate(path);
    if (!found) continue;
    resources.RegisterTemplate(path, [build = *found](engine::Engine& e) -> engine::Object& {
      engine::Object& root = build(e);
      // The body too, for where it stands without its car (the garage's showroom); inside the car, the car's
      // own shadow is drawn instead.
      for (engine::Object* o : {&root, root.FindChild(engine::CarController::kBodyName)})
        if (o && !o->GetComponent<engine::BlobShadow>()) o->AddComponent<engine::BlobShadow>();
      return root;
    });
  }
}

}  // namespace content
