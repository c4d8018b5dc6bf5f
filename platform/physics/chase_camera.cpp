#include <algorithm>
#include <cmath>

#include "platform/physics/vehicle.h"

namespace engine {

void ChaseCamera::OnLateFrame() {
  if (!engine().drawsFrames()) return;  // nobody looks: no following, no ground ray
  Object* t = target.Get();
  if (!t) return;
  Vec3 tp = t->Position();
  Vec3 f = t->Forward();
  f.y = 0;
  if (Length(f) > 1e-3f) {
    f = Normalize(f);
    float dt = engine().clock().realDelta;
    if (!hasHeading_) {
      heading_ = f;
      hasHeading_ = true;
    } else {
      float k = 1 - std::exp(-std::max(turnSmoothing, 0.0f) * std::max(dt, 0.0f));
      Vec3 h = Normalize(Lerp(heading_, f, k));
      heading_ = Length(h) > 0.5f ? h : f;
    }
  } else if (!hasHeading_) {
    heading_ = {0, 0, 1};
    hasHeading_ = true;
  }
  // Distance counts from the back of the target's box.
  float back = 0;
  if (auto* box = t->GetComponent<BoxCollider>(); box && !box->isTrigger)
    back = std::max(0.0f, box->size.z * 0.5f * std::fabs(t->LossyScale().z) - box->center.z);
  Vec3 pos = tp - heading_ * (back + distance) + Vec3{0, height, 0};
  if (auto* world = PhysicsWorld::Of(engine())) {
    PhysicsWorld::RayHit hit;
    if (world->Raycast(pos + Vec3{0, 3, 0}, pos - Vec3{0, 20, 0}, hit, t) && pos.y < hit.point.y + groundClearance)
      pos.y = hit.point.y + groundClearance;
  }
  object().SetPosition(pos);
  object().LookAt(tp + Vec3{0, lookHeight, 0});
}

}  // namespace engine
