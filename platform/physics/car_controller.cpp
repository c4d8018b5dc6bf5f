#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/physics/physics_internal.h"
#include "platform/physics/vehicle.h"

namespace engine {

namespace {

constexpr float kGravity = 9.81f;              // m/s²
constexpr float kIdleRpm = 900;                // revolutions per minute
constexpr float kRedlineRpm = 7000;            // revolutions per minute
constexpr float kStandstillRpmShare = 0.3f;    // revs at full gas standing still, share of idle..redline
constexpr float kRpmResponse = 10;             // per second: how fast the revs follow their target
constexpr float kReverseTopSpeed = 30 / 3.6f;  // m/s
constexpr float kReversePull = 0.6f;           // share of driveAcceleration backwards
constexpr float kReferenceSpeed = 300 / 3.6f;  // m/s, where downforce reaches its setting
constexpr float kRollingResistance = 0.012f;   // share of the load
constexpr int kCurveSamples = 24;              // samples of each gear's pull curve
constexpr int kMaxGears = 8;
constexpr float kFirstGearShare = 0.32f;        // first gear's top speed, share of the car's
constexpr float kGearShareSpan = 0.68f;         // the top gear adds this share to the first's
constexpr float kSteerRate = 4.0f;              // steering input per second: full lock to centre in 0.25 s
constexpr float kPedalThreshold = 0.05f;        // a pedal counts as pressed above this
constexpr float kReverseBelowSpeed = 1.0f;      // m/s forward under which holding the brake reverses
constexpr float kRollingBackSpeed = -1.0f;      // m/s: rolling back faster than this, gas brakes first
constexpr float kWheelLoadShare = 0.25f;        // each spring carries a quarter of the car
constexpr float kBumpStopStiffness = 4;         // times the spring rate once the suspension bottoms out
constexpr float kSlipRemovedPerStep = 0.5f;     // share of a tyre's slip the grip takes out in one step
constexpr float kHandbrakeSideGripLoss = 0.5f;  // rear side grip lost at full handbrake
constexpr float kRearMinDriveShare = 0.3f;      // drive and brake the rear keep however hard it corners
constexpr float kRollingStopShare = 0.5f;       // rolling resistance never undoes more than this of the motion
constexpr float kPushHeightShare = 0.8f;        // tyre forces act this far up towards the centre of mass
constexpr float kYawGripMargin = 1.15f;         // yaw allowed beyond what the tyres' grip could hold
constexpr float kYawFloorSpeed = 4.0f;          // m/s: below this the yaw limit stops growing
constexpr float kYawExcessRemoved = 0.5f;       // share of excess yaw damped each step
constexpr float kStillSpeed = 0.3f;             // m/s: standing still for the gear display
constexpr float kGoodPoseSeconds = 0.5f;        // between remembered good poses
constexpr float kUprightUp = 0.8f;              // the car's up axis above this (world y): upright
constexpr float kLyingUp = 0.3f;                // the car's up axis below this: on its side or roof
constexpr float kLyingStillSpeed = 2.0f;        // m/s: nearly still while lying
constexpr float kLyingSeconds = 2.5f;           // lying still this long: set back on its wheels
constexpr float kFellOutLift = 0.5f;            // m above the remembered pose when put back
constexpr float kSetUprightLift = 1.0f;         // m above where it lay when set upright

float Sign(float v) { return v < 0 ? -1.0f : 1.0f; }

// Engine torque over its rev range, 1 at its peak (about two thirds of the range).
float TorqueShape(float revShare) {
  float t = Clamp(revShare, 0, 1);
  return 0.88f + 0.24f * t - 0.3f * t * t;
}

float Finite(float v) { return std::isfinite(v) ? v : 0; }

std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace

void CarController::CheckSettings() {
  // Every step, so that a value set between steps is caught before it is used: one pass over the fields,
  // and the log line and the default only for a value that is not usable.
  struct Check {
    float CarControllerSettings::*field;
    bool aboveZero;
    const char* what;
    const char* unit;
  };
  static constexpr Check kChecks[] = {
      {&CarControllerSettings::topSpeed, true, "top speed", " m/s"},
      {&CarControllerSettings::driveAcceleration, false, "drive acceleration", " m/s²"},
      {&CarControllerSettings::brakeDeceleration, false, "brake deceleration", " m/s²"},
      {&CarControllerSettings::steerLock, false, "steering lock", " rad"},
      {&CarControllerSettings::wheelRadius, true, "wheel radius", " m"},
      {&CarControllerSettings::suspensionRestLength, true, "suspension travel", " m"},
      {&CarControllerSettings::suspensionFrequency, true, "suspension frequency", " Hz"},
      {&CarControllerSettings::suspensionDampingRatio, false, "suspension damping ratio", ""},
      {&CarControllerSettings::frontGrip, false, "front grip", ""},
      {&CarControllerSettings::rearGrip, false, "rear grip", ""},
      {&CarControllerSettings::antiRoll, false, "anti-roll", ""},
      {&CarControllerSettings::downforce, false, "downforce", ""},
  };
  for (const Check& c : kChecks) {
    float& value = settings.*c.field;
    if (std::isfinite(value) && (c.aboveZero ? value > 0 : value >= 0)) continue;
    const float fallback = CarControllerSettings{}.*c.field;
    engine().log().Error("Car " + object().name() + " has " + c.what + " " + Number(value) + c.unit + "; using " +
                         Number(fallback) + c.unit);
    value = fallback;
  }
}

void CarController::RebuildTorqueCurves() {
  CheckSettings();
  builtTopSpeed_ = settings.topSpeed;
  int gears = std::clamp(settings.gearCount, 1, kMaxGears);
  float top = settings.topSpeed;
  // Gear i tops out at a rising share of the top speed; the pull in each gear follows the engine's
  // torque shape over that gear's revs, under an envelope that fades to nothing at top speed.
  gearTopSpeeds_.assign(gears, top);
  gearCurves_.assign(gears, std::vector<float>(kCurveSamples + 1, 0.0f));
  for (int g = 0; g < gears; ++g) {
    float share = gears == 1 ? 1.0f : kFirstGearShare + kGearShareSpan * static_cast<float>(g) / (gears - 1);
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
  float top = std::max(settings.topSpeed, 1.0f);
  float x = Clamp(std::fabs(forwardSpeed_) / top, 0, 1);
  float least = settings.speedSensitiveSteering ? 0.3f : 0.6f;
  return settings.steerLock * Lerp(1.0f, least, x);
}

bool CarController::Driven(const Wheel& w) const {
  return settings.drivenWheels == DrivenWheels::All || (settings.drivenWheels == DrivenWheels::Front) == w.front;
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
    wheels_[i].suspension = settings.suspensionRestLength;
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
  if (gearTopSpeeds_.empty()) RebuildTorqueCurves();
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
  body.Teleport(p + Vec3{0, kFellOutLift, 0}, q, false);
  ++setBacks_;
}

CarController::Pedals CarController::ReadInputs() const {
  // With control off nothing the drivers write acts and the brakes hold.
  Pedals in;
  in.hold = !controllable;
  if (controllable) {
    in.gas = Clamp(Finite(gas), 0, 1);
    in.brake = Clamp(Finite(brake), 0, 1);
    in.hand = Clamp(Finite(handbrake), 0, 1);
    in.steer = Clamp(Finite(steering), -1, 1);
  }
  return in;
}

float CarController::SteerWheels(float steerIn, float dt) {
  float steerRate = kSteerRate * dt;
  steerNow_ += Clamp(steerIn - steerNow_, -steerRate, steerRate);
  return steerNow_ * steerLockNow();
}

CarController::Drive CarController::DriveAndBrake(const StepState& s, const Pedals& in) const {
  const float accel = settings.driveAcceleration;
  Drive d;
  d.reversing =
      controllable && in.brake > kPedalThreshold && in.gas < kPedalThreshold && forwardSpeed_ < kReverseBelowSpeed;
  if (d.reversing) {
    float pull = std::max(0.0f, 1 - std::max(0.0f, -forwardSpeed_) / kReverseTopSpeed);
    d.force = -s.mass * accel * kReversePull * in.brake * pull;
  } else if (controllable) {
    if (forwardSpeed_ < kRollingBackSpeed && in.gas > kPedalThreshold)
      d.brakeShare = in.gas;  // gas while rolling back brakes first
    else
      d.force = s.mass * accel * in.gas * DriveShare(forwardSpeed_);
    d.brakeShare = std::max(d.brakeShare, in.brake);
  }
  return d;
}

int CarController::Suspension(StepState& s, std::array<Contact, 4>& contacts, float& totalLoad) {
  // One ray per wheel from its top mount straight down the car's up axis.
  const float rest = settings.suspensionRestLength, radius = settings.wheelRadius;
  s.springRate =
      s.mass * kWheelLoadShare * std::pow(2 * std::numbers::pi_v<float> * settings.suspensionFrequency, 2.0f);
  const float springRate = s.springRate;
  float damping = 2 * settings.suspensionDampingRatio * std::sqrt(springRate * s.mass * kWheelLoadShare);
  float rayLength = rest + radius;
  totalLoad = 0;
  int grounded = 0;
  for (int i = 0; i < 4; ++i) {
    Wheel& w = wheels_[i];
    Vec3 mount = s.origin + s.rot.Rotate(w.center + Vec3{0, rest, 0});
    SolidHit hit;
    w.grounded = s.world->impl().CastSolid(mount, mount - s.up * rayLength, s.body, nullptr, hit);
    if (!w.grounded) {
      w.suspension = rest;
      continue;
    }
    float length = hit.fraction * rayLength - radius;
    float compression = rest - std::max(length, 0.0f);
    w.suspension = std::max(length, 0.0f);
    Vec3 pointVel = s.vel + Cross(s.spin, mount - s.com);
    float force = springRate * compression - damping * Dot(pointVel, s.up);
    if (length < 0) force += springRate * kBumpStopStiffness * -length;
    force = std::max(force, 0.0f);
    contacts[i] = {hit.point, hit.normal, force, compression};
    s.body->applyForce(ToBt(s.up * force), ToBt(mount - s.com));
    totalLoad += force;
    ++grounded;
  }
  return grounded;
}

void CarController::AntiRoll(StepState& s, const std::array<Contact, 4>& contacts) {
  // Bars on both axles push the more compressed side up and the other down.
  const float springRate = s.springRate;
  for (int axle = 0; axle < 2; ++axle) {
    int l = axle * 2, r = l + 1;
    float diff = (contacts[l].compression - contacts[r].compression) * springRate * settings.antiRoll;
    if (wheels_[l].grounded) s.body->applyForce(ToBt(s.up * diff), ToBt(contacts[l].point - s.com));
    if (wheels_[r].grounded) s.body->applyForce(ToBt(s.up * -diff), ToBt(contacts[r].point - s.com));
  }
}

void CarController::Tyres(StepState& s, const std::array<Contact, 4>& contacts, float totalLoad, const Pedals& in,
                          float steerAngle, const Drive& drive) {
  int drivenGrounded = 0;
  for (const Wheel& w : wheels_) drivenGrounded += Driven(w) && w.grounded;
  Quat steerRot = Quat::AxisAngle(s.up, steerAngle);
  const float dt = s.dt;
  for (int i = 0; i < 4 && totalLoad > 0; ++i) {
    Wheel& w = wheels_[i];
    if (!w.grounded) continue;
    const Contact& c = contacts[i];
    float share = c.load / totalLoad;
    float wheelMass = s.mass * share;
    Vec3 heading = w.front ? steerRot.Rotate(s.fwd) : s.fwd;
    Vec3 along = Normalize(heading - c.normal * Dot(heading, c.normal));
    Vec3 side = Normalize(Cross(c.normal, along));
    Vec3 pointVel = s.vel + Cross(s.spin, c.point - s.com);
    float vLong = Dot(pointVel, along);
    float vLat = Dot(pointVel, side);
    float grip = (w.front ? settings.frontGrip : settings.rearGrip) * c.load;

    // Sideways: take out part of the slip each step, up to the grip.
    float latGrip = grip;
    if (!w.front && in.hand > 0) latGrip *= 1 - kHandbrakeSideGripLoss * in.hand;
    float lat = Clamp(-vLat * wheelMass / dt * kSlipRemovedPerStep, -latGrip, latGrip);

    // Along: drive shared by the driven wheels on the ground, brakes by load, rolling resistance.
    float lon = 0;
    if (Driven(w) && drivenGrounded > 0) lon += drive.force / drivenGrounded;
    float stopForce = std::fabs(vLong) * wheelMass / dt;
    if (in.hold) {
      lon = Clamp(-vLong * wheelMass / dt * kSlipRemovedPerStep, -grip, grip);
    } else {
      float brakeForce = drive.brakeShare * settings.brakeDeceleration * s.mass * share;
      if (!w.front && in.hand > 0) brakeForce = std::max(brakeForce, in.hand * grip);
      brakeForce = std::min(brakeForce, stopForce);
      lon -= Sign(vLong) * brakeForce;
      lon -= Sign(vLong) * std::min(kRollingResistance * c.load, stopForce * kRollingStopShare);
    }
    // Friction circle; the rear keeps its side grip first so that drive never spins the car.
    float limit = grip;
    if (!w.front) {
      float room = std::sqrt(std::max(0.0f, limit * limit - lat * lat));
      lon = Clamp(lon, -std::max(room, kRearMinDriveShare * limit), std::max(room, kRearMinDriveShare * limit));
    } else {
      float total = std::sqrt(lon * lon + lat * lat);
      if (total > limit) {
        lon *= limit / total;
        lat *= limit / total;
      }
    }
    // Push near the height of the centre of mass: flat cornering, no tipping over.
    Vec3 at = c.point + s.up * (Dot(s.com - c.point, s.up) * kPushHeightShare);
    s.body->applyForce(ToBt(along * lon + side * lat), ToBt(at - s.com));
    w.spin += vLong / settings.wheelRadius * dt;
  }
}

void CarController::Aerodynamics(StepState& s, float handIn) {
  // Downforce grows with speed squared.
  float v = forwardSpeed_ / kReferenceSpeed;
  s.body->applyCentralForce(ToBt(s.up * (-settings.downforce * s.mass * kGravity * v * v)));
  // Traction help: no more yaw than the tyres could hold at this speed.
  float yaw = Dot(s.spin, s.up);
  float speed = std::max(Length(s.vel), kYawFloorSpeed);
  float maxYaw = (0.5f * (settings.frontGrip + settings.rearGrip) * kGravity * kYawGripMargin) / speed * (1 + handIn);
  if (std::fabs(yaw) > maxYaw) {
    float excess = yaw - Sign(yaw) * maxYaw;
    s.body->setAngularVelocity(ToBt(s.spin - s.up * (excess * kYawExcessRemoved)));
  }
}

void CarController::GearAndRevs(bool reversing, float gasIn, float dt) {
  // For the display and the engine sound only.
  float v = std::fabs(forwardSpeed_);
  if (reversing && forwardSpeed_ < -kStillSpeed)
    gear_ = -1;
  else if (v < kStillSpeed && gasIn < kPedalThreshold)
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
  if (gear_ == 0) targetRpm = kIdleRpm + (kRedlineRpm - kIdleRpm) * kStandstillRpmShare * gasIn;
  rpm_ += (targetRpm - rpm_) * std::min(1.0f, dt * kRpmResponse);
}

void CarController::Recovery(StepState& s, int grounded, RigidBody& rb) {
  const float dt = s.dt;
  goodPoseClock_ += dt;
  if (grounded == 4 && s.up.y > kUprightUp && goodPoseClock_ >= kGoodPoseSeconds) {
    goodPoseClock_ = 0;
    haveGoodPose_ = true;
    goodPosition_ = s.origin;
    goodRotation_ = s.rot;
  }
  if (s.up.y < kLyingUp && Length(s.vel) < kLyingStillSpeed)
    upsideDownClock_ += dt;
  else
    upsideDownClock_ = 0;
  if (upsideDownClock_ > kLyingSeconds) {
    upsideDownClock_ = 0;
    Vec3 flat{s.fwd.x, 0, s.fwd.z};
    Quat upright = Length(flat) > 0.1f ? Quat::LookRotation(flat) : Quat{};
    engine().log().Info("Car " + object().name() + " was set back on its wheels");
    rb.Teleport(s.origin + Vec3{0, kSetUprightLift, 0}, upright, false);
    ++setBacks_;
  }
}

void CarController::BeforeStep(PhysicsWorld& world, float dt) {
  if (!wheelsFound_) return;
  auto* rb = object().GetComponent<RigidBody>();
  if (!rb) return;
  btRigidBody* b = world.impl().BulletBody(*rb);
  if (!b) return;
  CheckSettings();
  if (builtTopSpeed_ != settings.topSpeed ||
      static_cast<int>(gearTopSpeeds_.size()) != std::clamp(settings.gearCount, 1, kMaxGears))
    RebuildTorqueCurves();

  StepState s;
  s.body = b;
  const btTransform& T = b->getWorldTransform();
  s.rot = Normalize(FromBt(T.getRotation()));
  s.com = FromBt(T.getOrigin());
  s.origin = s.com - s.rot.Rotate(rb->centerOfMassOffset);
  s.up = s.rot.Rotate({0, 1, 0});
  s.fwd = s.rot.Rotate({0, 0, 1});
  s.vel = FromBt(b->getLinearVelocity());
  s.spin = FromBt(b->getAngularVelocity());
  s.mass = 1.0f / b->getInvMass();
  s.world = &world;
  s.dt = dt;
  forwardSpeed_ = Dot(s.vel, s.fwd);

  Pedals in = ReadInputs();
  float steerAngle = SteerWheels(in.steer, dt);
  Drive drive = DriveAndBrake(s, in);

  std::array<Contact, 4> contacts{};
  float totalLoad = 0;
  int grounded = Suspension(s, contacts, totalLoad);
  AntiRoll(s, contacts);
  Tyres(s, contacts, totalLoad, in, steerAngle, drive);
  if (grounded > 0) Aerodynamics(s, in.hand);
  GearAndRevs(drive.reversing, in.gas, dt);
  Recovery(s, grounded, *rb);
}

void CarController::OnLateFrame() {
  // Wheel visuals follow the suspension and the steering (when anything is drawn).
  if (!engine().drawsFrames()) return;
  float steerAngleNow = steerNow_ * steerLockNow();
  for (auto& w : wheels_) {
    Object* o = w.object.Get();
    if (!o) continue;
    o->localPosition = w.center + Vec3{0, settings.suspensionRestLength - w.suspension, 0};
    Quat turn = w.front ? Quat::AxisAngle({0, 1, 0}, steerAngleNow) : Quat{};
    o->localRotation =
        turn * Quat::AxisAngle({1, 0, 0}, std::fmod(w.spin, 2 * std::numbers::pi_v<float>)) * w.baseRotation;
  }
}

}  // namespace engine
