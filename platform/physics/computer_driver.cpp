#include <algorithm>
#include <cmath>

#include "platform/physics/vehicle.h"

namespace engine {

namespace {

constexpr float kGravity = 9.81f;
constexpr float kSampleSpacing = 2.0f;  // metres between samples of the smoothed line

Vec3 CatmullRom(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t) {
  float t2 = t * t, t3 = t2 * t;
  return (p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 + (p1 * 3 - p0 - p2 * 3 + p3) * t3) * 0.5f;
}

Vec3 Flat(Vec3 v) { return {v.x, 0, v.z}; }

}  // namespace

bool ComputerDriver::ReadPath() {
  path_ = {};
  line_.clear();
  Object* container = pathContainer.empty() ? nullptr : engine().Find(pathContainer);
  if (container)
    for (Object* c : container->children())
      if (!c->destroyed()) {
        path_.points.push_back(c->Position());
        // A trigger volume across the road says how wide the road is there.
        auto* volume = c->GetComponent<TriggerVolume>();
        path_.widths.push_back(volume && volume->size.x > 0 ? volume->size.x * c->LossyScale().x : settings.roadWidth);
      }
  if (path_.points.size() < 3) {
    if (!pathMissingLogged_)
      engine().log().Error("Computer driver of " + object().name() + " found no path under \"" + pathContainer + "\"");
    pathMissingLogged_ = true;
    path_ = {};
    return false;
  }
  BuildLine();
  profileSkill_ = -1;  // the speed profile follows at the next step
  index_ = -1;
  return true;
}

void ComputerDriver::BuildLine() {
  const auto& p = path_.points;
  size_t n = p.size();
  line_.clear();
  lineWidth_.clear();
  auto width = [&](size_t i) { return i < path_.widths.size() ? path_.widths[i] : settings.roadWidth; };
  for (size_t i = 0; i < n; ++i) {
    Vec3 a = p[(i + n - 1) % n], b = p[i], c = p[(i + 1) % n], d = p[(i + 2) % n];
    int steps = std::max(1, static_cast<int>(std::ceil(Distance(b, c) / kSampleSpacing)));
    for (int s = 0; s < steps; ++s) {
      float t = static_cast<float>(s) / steps;
      line_.push_back(CatmullRom(a, b, c, d, t));
      lineWidth_.push_back(width(i) + (width((i + 1) % n) - width(i)) * t);
    }
  }
  lineS_.assign(line_.size(), 0);
  for (size_t i = 1; i < line_.size(); ++i) lineS_[i] = lineS_[i - 1] + Distance(line_[i - 1], line_[i]);
  lineLength_ = lineS_.back() + Distance(line_.back(), line_.front());

  // The bend at each sample: the radius of the circle through the samples about 6 m either side.
  size_t m = line_.size();
  int k = std::max(2, static_cast<int>(6 / kSampleSpacing));
  lineRadius_.assign(m, 0);
  lineStep_.assign(m, 0);
  for (size_t i = 0; i < m; ++i) {
    Vec3 a = Flat(line_[(i + m - k) % m]), b = Flat(line_[i]), c = Flat(line_[(i + k) % m]);
    float ab = Distance(a, b), bc = Distance(b, c), ca = Distance(c, a);
    float area2 = std::fabs(Cross(b - a, c - a).y);
    lineRadius_[i] = area2 > 1e-4f ? ab * bc * ca / (2 * area2) : 1e6f;
    lineStep_[i] = Distance(line_[i], line_[(i + 1) % m]);
  }
}

void ComputerDriver::BuildSpeedProfile() {
  auto* car = object().GetComponent<CarController>();
  if (!car || line_.empty()) return;
  const CarControllerSettings& tuning = car->settings;
  profileTopSpeed_ = tuning.topSpeed;
  profileBrake_ = tuning.brakeDeceleration;
  profileSkill_ = skill;
  float s = Clamp(skill, 0, 1);
  float grip = 0.5f * (tuning.frontGrip + tuning.rearGrip);
  // Share of the tyres' grip trusted in bends and under braking, growing with the skill (in bends it may pass
  // 1: the bend's radius is measured on the smoothed line and downforce adds grip at speed), of the brakes or
  // the grip, whichever gives less.
  const ComputerDriverSettings& c = settings;
  profileShares_ = ProfileShares();
  float cornerAccel = grip * kGravity * (c.cornerGripBase + c.cornerGripPerSkill * s);
  float brakeAccel =
      std::min(profileBrake_, grip * kGravity) * std::min(c.brakeMaxShare, c.brakeBase + c.brakePerSkill * s);
  float top = profileTopSpeed_;
  size_t n = line_.size();
  lineSpeed_.resize(n);
  for (size_t i = 0; i < n; ++i) lineSpeed_[i] = std::min(top, std::sqrt(cornerAccel * lineRadius_[i]));
  // Brake in time: going backwards round the loop, no sample may need more than brakeAccel; then on round
  // the start, where the first pass began before the samples after it were known, as far as it changes
  // anything (a sample it leaves alone leaves the ones before it alone too).
  auto brakeFor = [&](size_t j) {
    size_t next = j + 1 == n ? 0 : j + 1;
    return std::sqrt(lineSpeed_[next] * lineSpeed_[next] + 2 * brakeAccel * lineStep_[j]);
  };
  for (size_t j = n; j-- > 0;) lineSpeed_[j] = std::min(lineSpeed_[j], brakeFor(j));
  for (size_t j = n; j-- > 0;) {
    float braked = brakeFor(j);
    if (!(braked < lineSpeed_[j])) break;
    lineSpeed_[j] = braked;
  }
}

std::array<float, 5> ComputerDriver::ProfileShares() const {
  const ComputerDriverSettings& c = settings;
  return {c.cornerGripBase, c.cornerGripPerSkill, c.brakeBase, c.brakePerSkill, c.brakeMaxShare};
}

int ComputerDriver::NearestSample(Vec3 p, int from, int window) const {
  int n = static_cast<int>(line_.size());
  int best = 0;
  float bestD = 1e30f;
  if (from < 0 || window >= n) {
    for (int i = 0; i < n; ++i) {
      float d = Length(Flat(line_[i] - p)) + std::fabs(line_[i].y - p.y) * 0.5f;
      if (d < bestD) bestD = d, best = i;
    }
    return best;
  }
  for (int o = -window / 4; o <= window; ++o) {
    int i = ((from + o) % n + n) % n;
    float d = Length(Flat(line_[i] - p)) + std::fabs(line_[i].y - p.y) * 0.5f;
    if (d < bestD) bestD = d, best = i;
  }
  return best;
}

void ComputerDriver::OnStart() { ReadPath(); }

Vec3 ComputerDriver::LineRight(int sample) const {
  int n = static_cast<int>(line_.size());
  Vec3 f = Flat(line_[(sample + 1) % n] - line_[sample]);
  float len = Length(f);
  return len > 1e-4f ? Vec3{f.z / len, 0, -f.x / len} : Vec3{1, 0, 0};
}

float ComputerDriver::OffsetFromLine(Vec3 point) const {
  if (line_.empty()) return 0;
  int i = NearestSample(point, -1, 0);
  return Dot(Flat(point - line_[i]), LineRight(i));
}

void ComputerDriver::PullOver() {
  if (pullingOver_) return;
  pullingOver_ = true;
  parked_ = false;
  pullSideKnown_ = false;
  auto* car = object().GetComponent<CarController>();
  pullSpeed_ = car ? std::max(0.0f, car->forwardSpeed()) : 0;
}

void ComputerDriver::PutBackOnLine(int sample) {
  auto* body = object().GetComponent<RigidBody>();
  if (!body || line_.empty()) return;
  int n = static_cast<int>(line_.size());
  // A little behind where it got stuck, facing along the line.
  int at = ((sample - 2) % n + n) % n;
  Vec3 p = line_[at];
  Vec3 dir = Flat(line_[(at + 1) % n] - p);
  Quat facing = Length(dir) > 1e-3f ? Quat::LookRotation(dir) : object().Rotation();
  PhysicsWorld::RayHit hit;
  Vec3 place = p;
  if (auto* w = PhysicsWorld::Of(engine()))
    if (w->Raycast(p + Vec3{0, 4, 0}, p - Vec3{0, 30, 0}, hit, &object())) place = hit.point;
  body->Teleport(place + Vec3{0, 0.3f, 0}, facing, false);
  ++resets_;
  index_ = at;
  stuckClock_ = reverseClock_ = noProgressClock_ = 0;
  bestProgress_ = progress_;
}

void ComputerDriver::WaitForPath(CarController& car, float dt) {
  car.gas = car.brake = car.steering = 0;
  pathRetryClock_ += dt;
  if (pathRetryClock_ >= settings.pathRetrySeconds) {
    pathRetryClock_ = 0;
    ReadPath();
  }
}

void ComputerDriver::FollowLine(Vec3 pos) {
  // Where on the line it is, and how far it has come.
  int n = static_cast<int>(line_.size());
  int previous = index_;
  index_ = NearestSample(pos, index_, std::max(0, settings.followWindow));
  if (previous >= 0) {
    int delta = index_ - previous;
    if (delta > n / 2) delta -= n;
    if (delta < -n / 2) delta += n;
    float ds = delta >= 0 ? lineS_[index_] - lineS_[previous] : -(lineS_[previous] - lineS_[index_]);
    if (ds > lineLength_ / 2) ds -= lineLength_;
    if (ds < -lineLength_ / 2) ds += lineLength_;
    progress_ += ds;
  }
}

ComputerDriver::Aim ComputerDriver::AimAhead(const Pose& p, float dt) {
  const ComputerDriverSettings& c = settings;
  int n = static_cast<int>(line_.size());
  // Steer at a point ahead; the faster, the further.
  float s = Clamp(skill, 0, 1);
  float lookAhead = c.lookAheadBase + std::fabs(p.speed) * (c.lookAheadPerSpeed - c.lookAheadSkillCut * s);
  int ahead = index_;
  float walked = 0;
  while (walked < lookAhead) {
    int next = (ahead + 1) % n;
    walked += Distance(line_[ahead], line_[next]);
    ahead = next;
  }
  Vec3 aim = line_[ahead];
  Aim out;
  // Passing a slower car: the aim moves across the road to the side the other car leaves free.
  passOffset_ += Clamp(passTarget_ - passOffset_, -c.passShiftRate * dt, c.passShiftRate * dt);
  if (!pullingOver_ && passOffset_ != 0) aim = aim + LineRight(ahead) * passOffset_;
  if (pullingOver_) {
    out.lateral = Dot(Flat(p.pos - line_[index_]), LineRight(index_));
    if (!pullSideKnown_) {
      // The side it is nearer to, the right when it is on the line.
      pullSide_ = out.lateral < -c.pullSideSlack ? -1.0f : 1.0f;
      pullSideKnown_ = true;
    }
    out.sideOffset = pullSide_ * std::max(0.0f, lineWidth_[ahead] / 2 - c.pullOverMargin);
    aim = aim + LineRight(ahead) * out.sideOffset;
  }
  Vec3 toTarget = aim - p.pos;
  out.angle = std::atan2(Dot(toTarget, p.right), Dot(toTarget, p.fwd));
  return out;
}

float ComputerDriver::LineSpeedAhead(float aimAngle) const {
  // The slowest the line asks for over the next stretch.
  int n = static_cast<int>(line_.size());
  float target = lineSpeed_[index_];
  for (int i = 1, j = index_; i < settings.speedWindow; ++i) {
    j = (j + 1) % n;
    target = std::min(target, lineSpeed_[j]);
  }
  // Far off its line (or pointing away from it): slow down to get back.
  if (std::fabs(aimAngle) > settings.offLineAngle) target = std::min(target, settings.offLineSpeed);
  return target;
}

ComputerDriver::Traffic ComputerDriver::WatchCars(const CarController& car, PhysicsWorld& world, const Pose& p,
                                                  float target) const {
  // Other cars ahead: pass beside them, ease off when about to run into one.
  const ComputerDriverSettings& c = settings;
  Traffic out;
  float blockerSpeed = 1e9f;
  for (PhysicsAction* a : world.actions()) {
    CarController* other = a->AsCar();
    if (!other || other == &car) continue;
    Vec3 rel = other->object().Position() - p.pos;
    float along = Dot(rel, p.fwd), beside = Dot(rel, p.right);
    float range = c.carFeelBase + std::fabs(p.speed) * c.carFeelPerSpeed;
    if (along <= 0 || along > range || std::fabs(beside) > c.carFeelHalfWidth) continue;
    float closeness = 1 - along / range;
    out.avoid += (beside >= 0 ? -1.0f : 1.0f) * c.carAvoidSteer * closeness;
    // Right behind a slower car: keep a gap instead of running into it.
    if (std::fabs(beside) < c.followHalfWidth) {
      float otherSpeed = Dot(other->object().GetComponent<RigidBody>()->velocity(), p.fwd);
      out.follow = std::min(out.follow, otherSpeed + (along - c.followGap) * c.followPerGap);
      // Held up: a car that would go faster than the one in front goes round it.
      if (otherSpeed < target - c.passSpeedMargin && otherSpeed < blockerSpeed) {
        out.blocked = true;
        blockerSpeed = otherSpeed;
        out.blockerSide = Dot(Flat(other->object().Position() - line_[index_]), LineRight(index_));
      }
    }
  }
  return out;
}

void ComputerDriver::FeelWalls(PhysicsWorld& world, const Pose& p) {
  // Two feelers ahead-left and ahead-right, every few steps (long rays over a detailed track are the dearest
  // thing the driver does).
  const ComputerDriverSettings& c = settings;
  if (++stepCounter_ % std::max(1, c.wallFeelEverySteps) != 0) return;
  wallSteer_ = 0;
  float feel = std::min(c.wallFeelBase + std::fabs(p.speed) * c.wallFeelPerSpeed, c.wallFeelMax);
  Vec3 eye = p.pos + Vec3{0, c.feelerHeight, 0} + p.fwd * c.feelerForward;
  for (int side = -1; side <= 1; side += 2) {
    Vec3 dir = Normalize(p.fwd + p.right * (c.feelerSpread * side));
    PhysicsWorld::RayHit hit;
    if (world.Raycast(eye, eye + dir * feel, hit, &object()) && hit.normal.y < c.wallMaxNormalUp &&
        !(hit.object && hit.object->GetComponent<RigidBody>()))
      wallSteer_ += -side * c.wallSteer * (1 - hit.distance / feel);
  }
}

void ComputerDriver::PlanPass(const Traffic& traffic, float dt) {
  if (traffic.blocked && !pullingOver_) {
    // To the side the car in front leaves the more room on, as far as the road allows; kept a while after
    // the car is out of the way, so the pass is finished rather than abandoned alongside.
    float room = std::max(0.0f, lineWidth_[index_] / 2 - settings.passWallMargin);
    if (passHold_ <= 0) passSide_ = traffic.blockerSide > 0 ? -1.0f : 1.0f;
    passTarget_ = passSide_ * std::min(settings.passOffset, room);
    passHold_ = settings.passHoldSeconds;
  } else if (passHold_ > 0) {
    passHold_ -= dt;
    if (passHold_ <= 0) passTarget_ = 0;
  }
}

float ComputerDriver::PullOverSpeed(float target, const Aim& aim, float dt) {
  // Easing off to the side: the walls are meant to come close; slowing down, to a crawl until it is beside
  // the line, then to a stop.
  wallSteer_ = 0;
  pullSpeed_ = std::max(0.0f, pullSpeed_ - settings.pullOverDeceleration * dt);
  bool aside = std::fabs(aim.lateral - aim.sideOffset) < settings.pullOverReached ||
               std::fabs(aim.lateral) > std::fabs(aim.sideOffset);
  return std::min(target, aside ? pullSpeed_ : std::max(pullSpeed_, settings.pullOverCrawl));
}

ComputerDriver::Pedals ComputerDriver::PedalsFor(float target, float speed) const {
  Pedals out;
  float err = target - speed;
  if (err > 0)
    out.gas = Clamp(settings.gasBase + err * settings.gasPerSpeed, 0, 1);
  else if (err < -settings.brakeSlack)
    out.brake = Clamp(-err * settings.brakePerSpeed, 0, 1);
  return out;
}

void ComputerDriver::StopAtTheSide(CarController& car, const Pedals& out, float target, float speed) {
  if (target <= 0 && std::fabs(speed) < settings.parkedSpeed) {
    // Parked: the brakes hold it from now on.
    parked_ = true;
    car.controllable = false;
  }
  car.gas = parked_ ? 0 : out.gas;
  car.brake = parked_ || target <= 0 ? 1 : out.brake;
  car.handbrake = 0;
  car.steering = parked_ ? 0 : out.steer;
}

void ComputerDriver::RecoverWhenStuck(const CarController& car, Pedals& out, const Pose& p, float dt) {
  // Stuck: reverse out, and when that does not help, go back on the line.
  const ComputerDriverSettings& c = settings;
  if (!car.controllable) {
    stuckClock_ = reverseClock_ = noProgressClock_ = 0;
    bestProgress_ = progress_;
    return;
  }
  if (reverseClock_ > 0) {
    reverseClock_ -= dt;
    out.gas = 0;
    out.brake = 1;
    out.steer = -out.steer;
  } else if (out.gas > c.stuckGas && std::fabs(p.speed) < c.stuckSpeed) {
    stuckClock_ += dt;
    if (stuckClock_ > c.stuckSeconds) {
      stuckClock_ = 0;
      reverseClock_ = c.reverseSeconds;
      ++reverses_;
    }
  } else {
    stuckClock_ = std::max(0.0f, stuckClock_ - dt);
  }
  if (progress_ > bestProgress_ + c.progressStep) {
    bestProgress_ = progress_;
    noProgressClock_ = 0;
  } else {
    noProgressClock_ += dt;
  }
  float off = Length(Flat(line_[index_] - p.pos));
  if (noProgressClock_ > c.resetSeconds || off > c.offPathDistance) {
    engine().log().Info("Computer driver of " + object().name() + " put its car back on the path");
    PutBackOnLine(index_);
    out.gas = out.brake = out.steer = 0;
  }
}

void ComputerDriver::OnPhysicsStep(float dt) {
  auto* car = object().GetComponent<CarController>();
  if (!car) return;
  if (line_.empty()) {
    WaitForPath(*car, dt);
    return;
  }
  const CarControllerSettings& t = car->settings;
  if (profileSkill_ != skill || t.topSpeed != profileTopSpeed_ || t.brakeDeceleration != profileBrake_ ||
      ProfileShares() != profileShares_)
    BuildSpeedProfile();

  Pose p;
  p.pos = object().Position();
  Quat rot = object().Rotation();
  p.fwd = rot.Rotate({0, 0, 1});
  p.right = rot.Rotate({1, 0, 0});
  p.speed = car->forwardSpeed();

  FollowLine(p.pos);
  Aim aim = AimAhead(p, dt);
  float steer = Clamp(aim.angle / std::max(car->steerLockNow(), settings.minSteerLock), -1, 1);
  float target = LineSpeedAhead(aim.angle);
  Traffic traffic;
  if (auto* world = PhysicsWorld::Of(engine())) {
    traffic = WatchCars(*car, *world, p, target);
    FeelWalls(*world, p);
  }
  PlanPass(traffic, dt);
  if (pullingOver_) target = PullOverSpeed(target, aim, dt);
  steer = Clamp(steer + traffic.avoid + wallSteer_, -1, 1);
  target = std::min(target, std::max(traffic.follow, pullingOver_ ? 0.0f : settings.followMinSpeed));

  Pedals out = PedalsFor(target, p.speed);
  out.steer = steer;
  if (pullingOver_) {
    StopAtTheSide(*car, out, target, p.speed);
    return;
  }
  RecoverWhenStuck(*car, out, p, dt);
  car->gas = out.gas;
  car->brake = out.brake;
  car->handbrake = 0;
  car->steering = out.steer;
}

}  // namespace engine
