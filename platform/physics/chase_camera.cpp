#include <algorithm>
#include <cmath>

#include "platform/physics/vehicle.h"

namespace engine {

float ChaseFieldOfView(float baseFieldOfView, float speed, float kick, const ChaseViewSettings& s) {
  float widen =
      std::max(0.0f, speed - s.widenFromSpeed) * s.widenPerSpeed + s.kickDegrees * std::clamp(kick, 0.0f, 1.0f);
  widen = std::min(widen, s.maxWidening);
  // A base already wider than the cap (a very tall screen) keeps its own width but widens no further.
  return std::min(baseFieldOfView + widen, std::max(baseFieldOfView, s.maxFieldOfView));
}

float StepChaseKick(float level, bool& rising, float dt, const ChaseViewSettings& s) {
  dt = std::max(dt, 0.0f);
  if (rising) {
    level += s.kickRiseSeconds > 0 ? dt / s.kickRiseSeconds : 1;
    if (level < 1) return level;
    rising = false;
    return 1;
  }
  return s.kickDecaySeconds > 0 ? level * std::exp(-dt / s.kickDecaySeconds) : 0;
}

void ChaseCamera::OnLateFrame() {
  if (!engine().drawsFrames()) return;  // nobody looks: no following, no ground ray
  Object* t = target.Get();
  if (!t) return;
  const float dt = std::max(engine().clock().realDelta, 0.0f);
  Vec3 tp = t->Position();
  Vec3 f = t->Forward();
  f.y = 0;
  if (Length(f) > 1e-3f) {
    f = Normalize(f);
    if (!hasHeading_) {
      heading_ = f;
      hasHeading_ = true;
    } else {
      float k = 1 - std::exp(-std::max(turnSmoothing, 0.0f) * dt);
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
  const Vec3 look = tp + Vec3{0, lookHeight, 0};
  if (auto* world = PhysicsWorld::Of(engine())) {
    PhysicsWorld::RayHit hit;
    if (world->Raycast(pos + Vec3{0, 3, 0}, pos - Vec3{0, 20, 0}, hit, t) && pos.y < hit.point.y + groundClearance)
      pos.y = hit.point.y + groundClearance;
    // Walls between the target and the camera pull the camera in front of them at once; it eases back out
    // once they no longer block. Other moving bodies (cars) pass between without moving it.
    const float full = Distance(look, pos);
    if (full > 1e-3f) {
      const Vec3 dir = (pos - look) * (1 / full);
      float allowed = full;
      Vec3 from = look;
      for (int k = 0; k < 4; ++k) {
        if (!world->Raycast(from, pos + dir * wallClearance, hit, t)) break;
        RigidBody* body = hit.object ? hit.object->GetComponent<RigidBody>() : nullptr;
        if (body && !body->isKinematic) {
          from = hit.point + dir * 0.05f;
          continue;
        }
        allowed = std::max(0.0f, Distance(look, hit.point) - wallClearance);
        break;
      }
      const float ease = 1 - std::exp(-std::max(wallRecovery, 0.0f) * dt);
      if (allowed < full) {
        reach_ = reach_ < 0 || allowed < reach_ ? allowed : reach_ + (allowed - reach_) * ease;
      } else if (reach_ >= 0) {
        reach_ += (full - reach_) * ease;
        if (reach_ >= full - 0.01f) reach_ = -1;
      }
      if (reach_ >= 0 && reach_ < full) pos = look + dir * reach_;
    }
  }
  object().SetPosition(pos);
  object().LookAt(look);

  // The view widens with speed and with kicks, eased so that it never jumps.
  if (Camera* camera = object().GetComponent<Camera>()) {
    float speed = 0;
    if (auto* body = t->GetComponent<RigidBody>()) {
      Vec3 v = body->velocity();
      speed = std::sqrt(v.x * v.x + v.z * v.z);
    }
    speedSeen_ += (speed - speedSeen_) * (1 - std::exp(-std::max(view.speedSmoothing, 0.0f) * dt));
    kick_ = StepChaseKick(kick_, kickRising_, dt, view);
    camera->fieldOfView = ChaseFieldOfView(baseFieldOfView, speedSeen_, kick_, view);
  }
}

}  // namespace engine
