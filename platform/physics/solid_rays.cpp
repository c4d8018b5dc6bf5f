#include "platform/physics/solid_rays.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/physics_internal.h"

namespace engine {

namespace {

constexpr size_t kMostCells = 1 << 22;  // a grid larger than this gets coarser cells
constexpr size_t kMostMeshHeights = 8;  // meshes whose heights each cell keeps (a track has a few)

/// The segment's part inside an axis-aligned box, as fractions [t0, t1]; false when it misses.
bool SegmentInBox(Vec3 from, Vec3 dir, Vec3 lo, Vec3 hi, float& t0, float& t1) {
  t0 = 0, t1 = 1;
  for (int axis = 0; axis < 3; ++axis) {
    float o = from[axis], d = dir[axis], a = lo[axis], b = hi[axis];
    if (std::fabs(d) < 1e-12f) {
      if (o < a || o > b) return false;
      continue;
    }
    float inv = 1 / d;
    float ta = (a - o) * inv, tb = (b - o) * inv;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

void SolidRays::Rebuild(const std::vector<std::unique_ptr<ColliderRecord>>& colliders) {
  stale_ = false;
  owners_.clear();
  triangles_.clear();
  boxes_.clear();
  otherStatics_.clear();
  meshes_.clear();
  for (auto& c : colliders) {
    const ColliderRecord& r = *c;
    if (!r.standalone || r.kind != PhysicsRecord::Kind::Static) continue;
    const btTransform& t = r.standalone->getWorldTransform();
    auto owner = static_cast<uint32_t>(owners_.size());
    owners_.push_back({r.standalone.get(), r.object});
    if (r.triangles && !r.vertexData.empty()) {
      if (meshes_.size() < kMostMeshHeights) {
        owners_.back().mesh = static_cast<int>(meshes_.size());
        meshes_.push_back(r.standalone.get());
      }
      auto at = [&](int i) {
        return FromBt(t * btVector3(r.vertexData[i * 3], r.vertexData[i * 3 + 1], r.vertexData[i * 3 + 2]));
      };
      for (size_t i = 0; i + 2 < r.indexData.size(); i += 3) {
        Vec3 a = at(r.indexData[i]), b = at(r.indexData[i + 1]), cc = at(r.indexData[i + 2]);
        Vec3 lo{std::min({a.x, b.x, cc.x}), std::min({a.y, b.y, cc.y}), std::min({a.z, b.z, cc.z})};
        Vec3 hi{std::max({a.x, b.x, cc.x}), std::max({a.y, b.y, cc.y}), std::max({a.z, b.z, cc.z})};
        // A hit may land a ten-thousandth of the triangle past an edge: a thousandth of its size and a
        // millimetre more keep every such hit inside the bounds.
        Vec3 widen = (hi - lo) * 1e-3f + Vec3{1e-3f, 1e-3f, 1e-3f};
        triangles_.push_back({a, b - a, cc - a, owner, lo - widen, hi + widen});
      }
    } else if (auto* box = dynamic_cast<const btBoxShape*>(r.shape.get())) {
      btVector3 lo, hi;
      btTransformAabb(box->getHalfExtentsWithMargin(), btScalar(1e-3), t, lo, hi);
      boxes_.push_back({t, t.inverse(), box->getHalfExtentsWithMargin(), owner, FromBt(lo), FromBt(hi)});
    } else {
      otherStatics_.push_back(&r);
    }
  }

  nx_ = nz_ = 0;
  cellStart_.clear();
  cellTriangles_.clear();
  cellLow_.clear();
  cellHigh_.clear();
  cellMeshHigh_.clear();
  if (triangles_.empty()) return;
  float x1 = -1e30f, z1 = -1e30f;
  x0_ = z0_ = 1e30f;
  for (const Triangle& tr : triangles_)
    for (Vec3 p : {tr.a, tr.a + tr.e1, tr.a + tr.e2}) {
      x0_ = std::min(x0_, p.x), z0_ = std::min(z0_, p.z);
      x1 = std::max(x1, p.x), z1 = std::max(z1, p.z);
    }
  // About one triangle per cell where they lie evenly, never under 4 m: a few huge triangles (a flat
  // ground) get a few huge cells.
  float area = std::max(x1 - x0_, 1.0f) * std::max(z1 - z0_, 1.0f);
  cell_ = std::max(4.0f, std::sqrt(area / static_cast<float>(triangles_.size())));
  auto fit = [&] {
    nx_ = static_cast<int>((x1 - x0_) / cell_) + 1;
    nz_ = static_cast<int>((z1 - z0_) / cell_) + 1;
  };
  fit();
  while (static_cast<size_t>(nx_) * nz_ > kMostCells) {
    cell_ *= 2;
    fit();
  }
  size_t cells = static_cast<size_t>(nx_) * nz_;
  auto span = [&](const Triangle& tr, int& ax, int& bx, int& az, int& bz) {
    float lx = std::min({tr.a.x, tr.a.x + tr.e1.x, tr.a.x + tr.e2.x});
    float hx = std::max({tr.a.x, tr.a.x + tr.e1.x, tr.a.x + tr.e2.x});
    float lz = std::min({tr.a.z, tr.a.z + tr.e1.z, tr.a.z + tr.e2.z});
    float hz = std::max({tr.a.z, tr.a.z + tr.e1.z, tr.a.z + tr.e2.z});
    ax = std::clamp(static_cast<int>((lx - x0_) / cell_), 0, nx_ - 1);
    bx = std::clamp(static_cast<int>((hx - x0_) / cell_), 0, nx_ - 1);
    az = std::clamp(static_cast<int>((lz - z0_) / cell_), 0, nz_ - 1);
    bz = std::clamp(static_cast<int>((hz - z0_) / cell_), 0, nz_ - 1);
  };
  // Counted first, then filled: one flat list, cell after cell.
  cellStart_.assign(cells + 1, 0);
  cellLow_.assign(cells, 1e30f);
  cellHigh_.assign(cells, -1e30f);
  const size_t meshes = meshes_.size();
  cellMeshHigh_.assign(cells * meshes, -1e30f);
  for (const Triangle& tr : triangles_) {
    int ax, bx, az, bz;
    span(tr, ax, bx, az, bz);
    float lo = std::min({tr.a.y, tr.a.y + tr.e1.y, tr.a.y + tr.e2.y});
    float hi = std::max({tr.a.y, tr.a.y + tr.e1.y, tr.a.y + tr.e2.y});
    for (int z = az; z <= bz; ++z)
      for (int x = ax; x <= bx; ++x) {
        size_t i = static_cast<size_t>(z) * nx_ + x;
        ++cellStart_[i + 1];
        cellLow_[i] = std::min(cellLow_[i], lo);
        cellHigh_[i] = std::max(cellHigh_[i], hi);
        if (int mesh = owners_[tr.owner].mesh; mesh >= 0) {
          float& meshHigh = cellMeshHigh_[i * meshes + mesh];
          meshHigh = std::max(meshHigh, hi);
        }
      }
  }
  for (size_t i = 0; i < cells; ++i) cellStart_[i + 1] += cellStart_[i];
  cellTriangles_.resize(cellStart_[cells]);
  std::vector<uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
  for (size_t t = 0; t < triangles_.size(); ++t) {
    int ax, bx, az, bz;
    span(triangles_[t], ax, bx, az, bz);
    for (int z = az; z <= bz; ++z)
      for (int x = ax; x <= bx; ++x)
        cellTriangles_[fill[static_cast<size_t>(z) * nx_ + x]++] = static_cast<uint32_t>(t);
  }
}

void SolidRays::CastGrid(Vec3 from, Vec3 dir, const Object* ignoreObject, SolidHit& hit) const {
  if (nx_ == 0) return;
  // The segment's stretch over the grid, then the cells under it in order (a 2D walk), each cell's
  // triangles only where the segment passes within the cell's heights.
  float t0, t1;
  Vec3 lo{x0_, -1e30f, z0_}, hi{x0_ + nx_ * cell_, 1e30f, z0_ + nz_ * cell_};
  if (!SegmentInBox(from, dir, lo, hi, t0, t1)) return;
  Vec3 start = from + dir * t0;
  float gx = (start.x - x0_) / cell_, gz = (start.z - z0_) / cell_;
  int x = std::clamp(static_cast<int>(gx), 0, nx_ - 1), z = std::clamp(static_cast<int>(gz), 0, nz_ - 1);
  int stepX = dir.x > 0 ? 1 : -1, stepZ = dir.z > 0 ? 1 : -1;
  const float inf = 1e30f;
  float dx = std::fabs(dir.x) > 1e-12f ? cell_ / std::fabs(dir.x) : inf;  // fraction per cell across
  float dz = std::fabs(dir.z) > 1e-12f ? cell_ / std::fabs(dir.z) : inf;
  float nextX = dx < inf ? t0 + ((dir.x > 0 ? x + 1 - gx : gx - x) * cell_) / std::fabs(dir.x) : inf;
  float nextZ = dz < inf ? t0 + ((dir.z > 0 ? z + 1 - gz : gz - z) * cell_) / std::fabs(dir.z) : inf;
  // The segment's own bounds: most triangles of a cell lie beside a short wheel ray.
  Vec3 end = from + dir;
  Vec3 segLo{std::min(from.x, end.x), std::min(from.y, end.y), std::min(from.z, end.z)};
  Vec3 segHi{std::max(from.x, end.x), std::max(from.y, end.y), std::max(from.z, end.z)};
  float enter = t0;
  while (enter <= std::min(t1, hit.fraction)) {
    float leave = std::min({nextX, nextZ, t1});
    size_t cell = static_cast<size_t>(z) * nx_ + x;
    float ya = from.y + dir.y * enter, yb = from.y + dir.y * leave;
    if (std::max(ya, yb) >= cellLow_[cell] && std::min(ya, yb) <= cellHigh_[cell]) {
      for (uint32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
        const Triangle& tr = triangles_[cellTriangles_[k]];
        if (tr.lo.x > segHi.x || tr.hi.x < segLo.x || tr.lo.z > segHi.z || tr.hi.z < segLo.z || tr.lo.y > segHi.y ||
            tr.hi.y < segLo.y)
          continue;
        if (ignoreObject && owners_[tr.owner].sceneObject == ignoreObject) continue;
        // Möller-Trumbore, both faces, with the slack at the edges Bullet's own triangle test allows (a
        // ten-thousandth of the triangle), so that no ray slips between two triangles that share one.
        Vec3 p = Cross(dir, tr.e2);
        float det = Dot(tr.e1, p);
        if (std::fabs(det) < 1e-12f) continue;
        float inv = 1 / det;
        Vec3 s = from - tr.a;
        float u = Dot(s, p) * inv;
        if (u < -1e-4f || u > 1 + 1e-4f) continue;
        Vec3 q = Cross(s, tr.e1);
        float v = Dot(dir, q) * inv;
        if (v < -1e-4f || u + v > 1 + 1e-4f) continue;
        float t = Dot(tr.e2, q) * inv;
        if (t < 0 || t >= hit.fraction) continue;
        Vec3 n = Normalize(Cross(tr.e1, tr.e2));
        hit.fraction = t;
        hit.point = from + dir * t;
        hit.normal = Dot(n, dir) > 0 ? -n : n;
        hit.object = owners_[tr.owner].object;
      }
    }
    if (leave >= t1) break;
    enter = leave;
    if (nextX < nextZ) {
      nextX += dx;
      x += stepX;
    } else {
      nextZ += dz;
      z += stepZ;
    }
    if (x < 0 || z < 0 || x >= nx_ || z >= nz_) break;
  }
}

bool SolidRays::ClearAbove(const btCollisionObject* mesh, const btTransform& meshPose, const btVector3& lo,
                           const btVector3& hi) const {
  if (stale_ || nx_ == 0) return false;
  const size_t meshes = meshes_.size();
  size_t slot = 0;
  while (slot < meshes && meshes_[slot] != mesh) ++slot;
  if (slot == meshes) return false;
  btVector3 worldLo, worldHi;
  // The grid's corners were worked out in the world's frame and the mesh's in its own: a millimetre covers
  // the rounding between them.
  btTransformAabb(lo, hi, btScalar(1e-3), meshPose, worldLo, worldHi);
  for (int axis = 0; axis < 3; ++axis)
    if (!std::isfinite(worldLo[axis]) || !std::isfinite(worldHi[axis])) return false;
  const float floor = worldLo.y();
  // The cell a coordinate falls in, those beyond the grid's edge in its edge cells.
  auto cell = [this](float v, float origin, int n) {
    float c = (v - origin) / cell_;  // as the triangles' cells were found
    return c >= 0 ? (c < static_cast<float>(n - 1) ? static_cast<int>(c) : n - 1) : 0;
  };
  int ax = cell(worldLo.x(), x0_, nx_), bx = cell(worldHi.x(), x0_, nx_);
  int az = cell(worldLo.z(), z0_, nz_), bz = cell(worldHi.z(), z0_, nz_);
  if (bx < ax || bz < az) return false;
  for (int z = az; z <= bz; ++z)
    for (int x = ax; x <= bx; ++x)
      if (cellMeshHigh_[(static_cast<size_t>(z) * nx_ + x) * meshes + slot] >= floor) return false;
  return true;
}

bool SolidRays::Cast(const std::vector<std::unique_ptr<ColliderRecord>>& colliders,
                     const std::vector<std::unique_ptr<BodyRecord>>& bodies, Vec3 from, Vec3 to,
                     const btCollisionObject* ignoreBody, const Object* ignoreObject, SolidHit& hit) {
  if (stale_) Rebuild(colliders);
  hit = SolidHit{};
  Vec3 dir = to - from;
  CastGrid(from, dir, ignoreObject, hit);
  // The segment's bounds: boxes and bodies beside them are passed over before any exact test.
  Vec3 segLo{std::min(from.x, to.x), std::min(from.y, to.y), std::min(from.z, to.z)};
  Vec3 segHi{std::max(from.x, to.x), std::max(from.y, to.y), std::max(from.z, to.z)};

  for (const Box& b : boxes_) {
    if (b.lo.x > segHi.x || b.hi.x < segLo.x || b.lo.y > segHi.y || b.hi.y < segLo.y || b.lo.z > segHi.z ||
        b.hi.z < segLo.z)
      continue;
    if (ignoreObject && owners_[b.owner].sceneObject == ignoreObject) continue;
    // In the box's own frame it is axis-aligned.
    Vec3 lf = FromBt(b.inverse * ToBt(from)), ld = FromBt(b.inverse.getBasis() * ToBt(dir));
    float t0, t1;
    Vec3 half = FromBt(b.half);
    if (!SegmentInBox(lf, ld, -half, half, t0, t1) || t0 >= hit.fraction) continue;
    if (t0 <= 0) continue;  // starting inside: no surface is met on the way in
    Vec3 p = lf + ld * t0;
    int axis = 0;
    float best = -1;
    for (int a = 0; a < 3; ++a) {
      float d = std::fabs(std::fabs(p[a]) - half[a]) / std::max(half[a], 1e-6f);
      if (best < 0 || d < best) best = d, axis = a;
    }
    btVector3 n(0, 0, 0);
    n[axis] = p[axis] > 0 ? 1.0f : -1.0f;
    hit.fraction = t0;
    hit.point = from + dir * t0;
    hit.normal = Normalize(FromBt(b.transform.getBasis() * n));
    hit.object = owners_[b.owner].object;
  }

  // Bodies and any other static shape: Bullet's test of that one object, when the segment comes near it.
  btTransform rayFrom(btQuaternion::getIdentity(), ToBt(from)), rayTo(btQuaternion::getIdentity(), ToBt(to));
  auto single = [&](const btCollisionObject* o) {
    SolidRayCallback cb(ToBt(from), ToBt(to));
    btCollisionWorld::rayTestSingle(rayFrom, rayTo, const_cast<btCollisionObject*>(o), o->getCollisionShape(),
                                    o->getWorldTransform(), cb);
    if (!cb.hasHit() || cb.m_closestHitFraction >= hit.fraction) return;
    hit.fraction = cb.m_closestHitFraction;
    hit.point = FromBt(cb.m_hitPointWorld);
    hit.normal = Normalize(FromBt(cb.m_hitNormalWorld));
    hit.object = o;
  };
  for (const ColliderRecord* r : otherStatics_) {
    if (!r->standalone || (ignoreObject && r->object == ignoreObject)) continue;
    btVector3 lo, hi;
    r->standalone->getCollisionShape()->getAabb(r->standalone->getWorldTransform(), lo, hi);
    float t0, t1;
    if (SegmentInBox(from, dir, FromBt(lo), FromBt(hi), t0, t1) && t0 < hit.fraction) single(r->standalone.get());
  }
  float dirLength2 = Dot(dir, dir);
  // The segment lies in a ball about its middle: a body whose sphere stays outside that ball is passed over
  // without the exact (dividing) nearest-approach test. A little slack keeps rounding from passing over any
  // body the exact test would take.
  Vec3 middle = from + dir * 0.5f;
  float halfLength = 0.5f * std::sqrt(dirLength2);
  for (auto& b : bodies) {
    if (!b->body || b->body.get() == ignoreBody || (ignoreObject && b->object == ignoreObject)) continue;
    // First a ball about the body's centre of mass that holds its bounding sphere: no transform needed.
    const btTransform& pose = b->body->getWorldTransform();
    Vec3 fromOrigin = FromBt(pose.getOrigin()) - middle;
    float outer = (b->boundRadius + b->boundOffset + halfLength) * 1.001f + 1e-3f;
    if (Dot(fromOrigin, fromOrigin) > outer * outer) continue;
    Vec3 c = FromBt(pose * b->boundCentre);
    Vec3 fromMiddle = c - middle;
    float ball = (b->boundRadius + halfLength) * 1.001f + 1e-3f;
    if (Dot(fromMiddle, fromMiddle) > ball * ball) continue;
    // The segment's nearest approach to the body's bounding sphere.
    float t = dirLength2 > 0 ? Clamp(Dot(c - from, dir) / dirLength2, 0, 1) : 0;
    Vec3 d = from + dir * t - c;
    if (Dot(d, d) > b->boundRadius * b->boundRadius) continue;
    if (b->soleBox) {
      // Bullet casts a point at the box grown by its margin: the segment must come within the margin of the box,
      // and a centimetre more for the cast's own tolerance and the rounding of far-off coordinates.
      btTransform toBox = (pose * b->soleBoxPose).inverse();
      Vec3 lf = FromBt(toBox * ToBt(from)), ld = FromBt(toBox.getBasis() * ToBt(dir));
      Vec3 reach = FromBt(b->soleBox->getHalfExtentsWithoutMargin()) +
                   Vec3{1, 1, 1} * (b->soleBox->getMargin() + 0.01f + 1e-5f * halfLength);
      float t0, t1;
      if (!SegmentInBox(lf, ld, -reach, reach, t0, t1)) continue;
    }
    single(b->body.get());
  }
  return hit.object != nullptr;
}

}  // namespace engine
