#include <algorithm>
#include <cmath>

#include "platform/physics/physics_internal.h"
#include "platform/physics/vehicle.h"

namespace engine {

namespace {

constexpr float kGravity = 9.81f;
constexpr float kIdleRpm = 900;
constexpr float kRedlineRpm = 7000;
constexpr float kReverseTopSpeed = 30 / 3.6f;  // m/s
constexpr float kReferenceSpeed = 300 / 3.6f;  // m/s, where downforce reaches its setting
constexpr float kRollingResistance = 0.012f;   // share of the load
constexpr int kCurveSamples = 24;

float Sign(float v) { return v < 0 ? -1.0f : 1.0f; }

// Engine torque over its rev range, 1 at its peak (about two thirds of the range).
float TorqueShape(float revShare) {
  float t = Clamp(revShare, 0, 1);
  return 0.88f + 0.24f * t - 0.3f * t * t;
}

}  // namespace

CarTuning CarController::TuningFor(float maxSpeed, float engineTorque, float brakeTorque, float steerAngle) {
  CarTuning t;
  t.topSpeedKmh = 75 + std::max(maxSpeed, 0.0f) / 4;
  t.driveAcceleration = 1.5f + std::max(engineTorque, 0.0f) / 4000;
  t.brakeDeceleration = 4 + std::max(brakeTorque, 0.0f) / 1600;
  t.steerLockDegrees = Clamp(15 + std::max(steerAngle, 0.0f) / 5, 5, 45);
  return t;
}

void CarController::RebuildTorqueCurves() {
  tuning_ = TuningFor(maxSpeed, engineTorque, brakeTorque, steerAngle);
  builtFrom_ = {maxSpeed, engineTorque, brakeTorque, steerAngle};
  int gears = std::clamp(gearCount, 1, 8);
  float top = tuning_.topSpeedKmh / 3.6f;
  // Gear i tops out at a rising share of the top speed; the pull in each gear follows the engine's
  // torque shape over that gear's revs, under an envelope that fades to nothing at top speed.
  gearTopSpeeds_.assign(gears, top);
  gearCurves_.assign(gears, std::vector<float>(kCurveSamples + 1, 0.0f));
  for (int g = 0; g < gears; ++g) {
    float share = gears == 1 ? 1.0f : 0.32f + 0.68f * static_cast<float>(g) / (gears - 1);
    gearTopSpeeds_[g] = top * share;
    for (int s = 0; s <= kCurveSamples; ++s) {
      float v = gearTopSpeeds_[g] * s / kCurveSamples;
      float x = v / top;
      float envelope = std::max(0.0f, 1 - x * x * x * x);
      gearCurves_[g][s] = envelope * TorqueShape(static_cast<float>(s) / kCurveSamples);
    }
  }
}

float CarController::DriveShare(float speedMs) const {
  if (gearTopSpeeds_.empty()) return 0;
  float v = std::fabs(speedMs);
  for (size_t g = 0; g < gearTopSpeeds_.size(); ++g) {
    if (v < gearTopSpeeds_[g] || g + 1 == gearTopSpeeds_.size()) {
      float pos = Clamp(v / gearTopSpeeds_[g], 0, 1) * kCurveSamples;
      int i = std::min(static_cast<int>(pos), kCurveSamples - 1);
      float f = pos - i;
      return Lerp(gearCurves_[g][i], gearCurves_[g][i + 1], f);
    }
  }
  return 0;
}

float CarController::speedKmh() const { return std::fabs(forwardSpeed_) * 3.6f; }
float CarController::engineRpm() const { return rpm_; }
int CarController::gear() const { return gear_; }
float CarController::forwardSpeed() const { return forwardSpeed_; }

int CarController::groundedWheels() const {
  int n = 0;
  for (auto& w : wheels_) n += w.grounded;
  return n;
}

float CarController::steerLockNow() const {
  float top = std::max(tuning_.topSpeedKmh / 3.6f, 1.0f);
  float x = Clamp(std::fabs(forwardSpeed_) / top, 0, 1);
  float least = speedSensitiveSteering ? 0.3f : 0.6f;
  return tuning_.steerLockDegrees * kDegToRad * Lerp(1.0f, least, x);
}

void CarController::FindWheels() {
  wheelsFound_ = true;
  for (int i = 0; i < 4; ++i) {
    Object* w = object().FindChild(kWheelNames[i]);
    if (!w) {
      engine().log().Error("Car " + object().name() + " has no wheel named " + kWheelNames[i]);
      wheelsFound_ = false;
      continue;
    }
    wheels_[i].object = Weak<Object>(w);
    wheels_[i].center = w->localPosition;
    wheels_[i].baseRotation = w->localRotation;
    wheels_[i].front = i < 2;
    wheels_[i].suspension = suspensionRestLength;
  }
}

void CarController::OnEnable() {
  world_ = PhysicsWorld::Of(engine());
  if (world_) world_->AddAction(*this);
}

void CarController::OnDisable() {
  if (world_) world_->RemoveAction(*this);
  world_ = nullptr;
}

void CarController::OnStart() {
  if (builtFrom_[0] < 0) RebuildTorqueCurves();
  FindWheels();
  if (auto* body = object().GetComponent<RigidBody>())
    if (!body->onFellOut)
      body->onFellOut = [self = Weak<CarController>(this)](RigidBody& b) {
        if (CarController* c = self.Get()) c->PutBack(b);
      };
}

void CarController::PutBack(RigidBody& body) {
  Vec3 p = haveGoodPose_ ? goodPosition_ : object().Position();
  Quat q = haveGoodPose_ ? goodRotation_ : Quat{};
  engine().log().Info("Car " + object().name() + " fell off the world and was put back");
  body.Teleport(p + Vec3{0, 0.5f, 0}, q, false);
}

void CarController::BeforeStep(PhysicsWorld& world, float dt) {
  if (!wheelsFound_) return;
  auto* rb = object().GetComponent<RigidBody>();
  if (!rb) return;
  btRigidBody* b = world.impl().BulletBody(*rb);
  if (!b) return;
  if (builtFrom_ != std::array<float, 4>{maxSpeed, engineTorque, brakeTorque, steerAngle} ||
      static_cast<int>(gearTopSpeeds_.size()) != std::clamp(gearCount, 1, 8))
    RebuildTorqueCurves();

  const btTransform& T = b->getWorldTransform();
  Quat rot = Normalize(FromBt(T.getRotation()));
  Vec3 com = FromBt(T.getOrigin());
  Vec3 origin = com - rot.Rotate(rb->centerOfMassOffset);
  Vec3 up = rot.Rotate({0, 1, 0}), fwd = rot.Rotate({0, 0, 1});
  Vec3 vel = FromBt(b->getLinearVelocity());
  Vec3 spin = FromBt(b->getAngularVelocity());
  float mass = 1.0f / b->getInvMass();
  forwardSpeed_ = Dot(vel, fwd);
  float top = tuning_.topSpeedKmh / 3.6f;

  // Inputs: with control off nothing the drivers write acts and the brakes hold.
  float gasIn = 0, brakeIn = 0, handIn = 0, steerIn = 0;
  bool hold = !controllable;
  if (controllable) {
    gasIn = Clamp(std::isfinite(gas) ? gas : 0, 0, 1);
    brakeIn = Clamp(std::isfinite(brake) ? brake : 0, 0, 1);
    handIn = Clamp(std::isfinite(handbrake) ? handbrake : 0, 0, 1);
    steerIn = Clamp(std::isfinite(steering) ? steering : 0, -1, 1);
  }
  float steerRate = 4.0f * dt;  // full lock to centre in a quarter second
  steerNow_ += Clamp(steerIn - steerNow_, -steerRate, steerRate);
  float steerAngleNow = steerNow_ * steerLockNow();

  bool reversing = controllable && brakeIn > 0.05f && gasIn < 0.05f && forwardSpeed_ < 1.0f;
  float driveForce = 0;  // along the car, total
  float brakeShare = 0;  // 0..1 of full braking
  if (reversing) {
    float pull = std::max(0.0f, 1 - std::max(0.0f, -forwardSpeed_) / kReverseTopSpeed);
    driveForce = -mass * tuning_.driveAcceleration * 0.6f * brakeIn * pull;
  } else if (controllable) {
    if (forwardSpeed_ < -1.0f && gasIn > 0.05f)
      brakeShare = gasIn;  // gas while rolling back brakes first
    else
      driveForce = mass * tuning_.driveAcceleration * gasIn * DriveShare(forwardSpeed_);
    brakeShare = std::max(brakeShare, brakeIn);
  }

  // Suspension: one ray per wheel from its top mount straight down the car's up axis.
  float springRate = mass * 0.25f * std::pow(2 * std::numbers::pi_v<float> * suspensionFrequency, 2.0f);
  float damping = 2 * suspensionDampingRatio * std::sqrt(springRate * mass * 0.25f);
  float rayLength = suspensionRestLength + wheelRadius;
  struct Contact {
    Vec3 point, normal;
    float load = 0, compression = 0;
  };
  std::array<Contact, 4> contacts{};
  float totalLoad = 0;
  int grounded = 0;
  for (int i = 0; i < 4; ++i) {
    Wheel& w = wheels_[i];
    Vec3 mount = origin + rot.Rotate(w.center + Vec3{0, suspensionRestLength, 0});
    SolidHit hit;
    w.grounded = world.impl().CastSolid(mount, mount - up * rayLength, b, nullptr, hit);
    if (!w.grounded) {
      w.suspension = suspensionRestLength;
      continue;
    }
    float length = hit.fraction * rayLength - wheelRadius;
    float compression = suspensionRestLength - std::max(length, 0.0f);
    w.suspension = std::max(length, 0.0f);
    Vec3 pointVel = vel + Cross(spin, mount - com);
    float force = springRate * compression - damping * Dot(pointVel, up);
    if (length < 0) force += springRate * 4 * -length;  // bump stop
    force = std::max(force, 0.0f);
    contacts[i] = {hit.point, hit.normal, force, compression};
    b->applyForce(ToBt(up * force), ToBt(mount - com));
    totalLoad += force;
    ++grounded;
  }
  // Anti-roll bars on both axles.
  for (int axle = 0; axle < 2; ++axle) {
    int l = axle * 2, r = l + 1;
    float diff = (contacts[l].compression - contacts[r].compression) * springRate * antiRoll;
    if (wheels_[l].grounded) b->applyForce(ToBt(up * diff), ToBt(contacts[l].point - com));
    if (wheels_[r].grounded) b->applyForce(ToBt(up * -diff), ToBt(contacts[r].point - com));
  }

  // Tyres.
  int drivenGrounded = 0;
  for (int i = 0; i < 4; ++i) {
    bool driven = drivenWheels == DrivenWheels::All || (drivenWheels == DrivenWheels::Front) == wheels_[i].front;
    drivenGrounded += driven && wheels_[i].grounded;
  }
  Quat steerRot = Quat::AxisAngle(up, steerAngleNow);
  for (int i = 0; i < 4 && totalLoad > 0; ++i) {
    Wheel& w = wheels_[i];
    if (!w.grounded) continue;
    const Contact& c = contacts[i];
    float share = c.load / totalLoad;
    float wheelMass = mass * share;
    Vec3 heading = w.front ? steerRot.Rotate(fwd) : fwd;
    Vec3 along = Normalize(heading - c.normal * Dot(heading, c.normal));
    Vec3 side = Normalize(Cross(c.normal, along));
    Vec3 pointVel = vel + Cross(spin, c.point - com);
    float vLong = Dot(pointVel, along);
    float vLat = Dot(pointVel, side);
    float grip = (w.front ? frontGrip : rearGrip) * c.load;
    bool driven = drivenWheels == DrivenWheels::All || (drivenWheels == DrivenWheels::Front) == w.front;

    // Sideways: take out half the slip each step, up to the grip.
    float latGrip = grip;
    if (!w.front && handIn > 0) latGrip *= 1 - 0.5f * handIn;
    float lat = Clamp(-vLat * wheelMass / dt * 0.5f, -latGrip, latGrip);

    float lon = 0;
    if (driven && drivenGrounded > 0) lon += driveForce / drivenGrounded;
    float stopForce = std::fabs(vLong) * wheelMass / dt;
    if (hold) {
      lon = Clamp(-vLong * wheelMass / dt * 0.5f, -grip, grip);
    } else {
      float brakeForce = brakeShare * tuning_.brakeDeceleration * mass * share;
      if (!w.front && handIn > 0) brakeForce = std::max(brakeForce, handIn * grip);
      brakeForce = std::min(brakeForce, stopForce);
      lon -= Sign(vLong) * brakeForce;
      lon -= Sign(vLong) * std::min(kRollingResistance * c.load, stopForce * 0.5f);
    }
    // Friction circle; the rear keeps its side grip first so that drive never spins the car.
    float limit = grip;
    if (!w.front) {
      float room = std::sqrt(std::max(0.0f, limit * limit - lat * lat));
      lon = Clamp(lon, -std::max(room, 0.3f * limit), std::max(room, 0.3f * limit));
    } else {
      float total = std::sqrt(lon * lon + lat * lat);
      if (total > limit) {
        lon *= limit / total;
        lat *= limit / total;
      }
    }
    // Push at the height of the centre of mass: flat cornering, no tipping over.
    Vec3 at = c.point + up * (Dot(com - c.point, up) * 0.8f);
    b->applyForce(ToBt(along * lon + side * lat), ToBt(at - com));
    w.spin += vLong / wheelRadius * dt;
  }
  if (grounded > 0) {
    // Downforce grows with speed squared.
    float s = forwardSpeed_ / kReferenceSpeed;
    b->applyCentralForce(ToBt(up * (-downforce * mass * kGravity * s * s)));
    // Traction help: no more yaw than the tyres could hold at this speed.
    float yaw = Dot(spin, up);
    float speed = std::max(Length(vel), 4.0f);
    float maxYaw = (0.5f * (frontGrip + rearGrip) * kGravity * 1.15f) / speed * (1 + handIn);
    if (std::fabs(yaw) > maxYaw) {
      float excess = yaw - Sign(yaw) * maxYaw;
      b->setAngularVelocity(ToBt(spin - up * (excess * 0.5f)));
    }
  }

  // Gear and revs for the display and sound.
  float v = std::fabs(forwardSpeed_);
  if (reversing && forwardSpeed_ < -0.3f)
    gear_ = -1;
  else if (v < 0.3f && gasIn < 0.05f)
    gear_ = 0;
  else {
    gear_ = static_cast<int>(gearTopSpeeds_.size());
    for (size_t g = 0; g < gearTopSpeeds_.size(); ++g)
      if (v < gearTopSpeeds_[g]) {
        gear_ = static_cast<int>(g) + 1;
        break;
      }
  }
  float gearTop = gear_ > 0 ? gearTopSpeeds_[gear_ - 1] : kReverseTopSpeed;
  float targetRpm = kIdleRpm + (kRedlineRpm - kIdleRpm) * Clamp(v / std::max(gearTop, 0.1f), 0, 1);
  if (gear_ == 0) targetRpm = kIdleRpm + (kRedlineRpm - kIdleRpm) * 0.3f * gasIn;
  rpm_ += (targetRpm - rpm_) * std::min(1.0f, dt * 10);

  // Recovery bookkeeping.
  goodPoseClock_ += dt;
  if (grounded == 4 && up.y > 0.8f && goodPoseClock_ >= 0.5f) {
    goodPoseClock_ = 0;
    haveGoodPose_ = true;
    goodPosition_ = origin;
    goodRotation_ = rot;
  }
  if (up.y < 0.3f && Length(vel) < 2.0f)
    upsideDownClock_ += dt;
  else
    upsideDownClock_ = 0;
  if (upsideDownClock_ > 2.5f) {
    upsideDownClock_ = 0;
    Vec3 flat{fwd.x, 0, fwd.z};
    Quat upright = Length(flat) > 0.1f ? Quat::LookRotation(flat) : Quat{};
    engine().log().Info("Car " + object().name() + " was set back on its wheels");
    rb->Teleport(origin + Vec3{0, 1.0f, 0}, upright, false);
  }
  (void)top;
}

void CarController::OnLateFrame() {
  // Wheel visuals follow the suspension and the steering (when anything is drawn).
  if (!engine().drawsFrames()) return;
  float steerAngleNow = steerNow_ * steerLockNow();
  for (auto& w : wheels_) {
    Object* o = w.object.Get();
    if (!o) continue;
    o->localPosition = w.center + Vec3{0, suspensionRestLength - w.suspension, 0};
    Quat turn = w.front ? Quat::AxisAngle({0, 1, 0}, steerAngleNow) : Quat{};
    o->localRotation =
        turn * Quat::AxisAngle({1, 0, 0}, std::fmod(w.spin, 2 * std::numbers::pi_v<float>)) * w.baseRotation;
  }
}

}  // namespace engine
