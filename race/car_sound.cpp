/*
 * Turns a car's motion into an engine loop, a tyre squeal and collision thuds. OnStart creates one
 * audio source for each; OnFrame reads the car's controller and body, and the free functions map
 * those readings to pitch and volume. The velocity and position kept from the previous running
 * frame are what a collision is detected against.
 */
#include "race/car_sound.h"

#include <algorithm>
#include <cmath>

#include "data/object_names.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"

namespace kalo {

namespace {
constexpr float kNearMetres = 6;
/// Braking, engine and grip together change a car's velocity by at most this much, m/s².
constexpr float kOrdinaryAcceleration = 20;
constexpr float kThudGapSeconds = 0.25f;

// NaN fails every comparison and would slip past the range checks, so callers give a harmless
// fallback instead.
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

float DistanceFade(float metres) {
  metres = Finite(metres, kHearingMetres);
  if (metres <= kNearMetres) return 1;
  if (metres >= kHearingMetres) return 0;
  // Falls like 1/distance, bent down to reach 0 at the edge of hearing.
  float inverse = kNearMetres / metres;
  // At 12 m the inverse is 0.5 and the edge 33/39, giving about 0.42. Both factors are 1 at the
  // near limit, so the level doesn't jump there.
  float edge = (kHearingMetres - metres) / (kHearingMetres - kNearMetres);
  return inverse * edge;
}

EngineVoice EngineVoiceFor(float rpm, float throttle, bool playerCar, float listenerMetres, float speedKmh) {
  float revs = engine::Clamp((Finite(rpm, kSoundIdleRpm) - kSoundIdleRpm) / (kSoundRedlineRpm - kSoundIdleRpm), 0, 1);
  float gas = engine::Clamp(Finite(throttle, 0), 0, 1);
  // Reversing sounds like going forward at that speed.
  float speed = engine::Clamp(std::fabs(Finite(speedKmh, 0)) / kSoundTopKmh, 0, 1);
  EngineVoice v;
  // At 125 km/h, 3950 rpm and full throttle, speed and revs are both 0.5: the pitch is 1 + 0.7 +
  // 0.3 + 0.08 = 2.08 and the volume 0.625 before any cut for a computer car.
  v.pitch = 1 + 1.4f * speed + 0.6f * revs + 0.08f * gas;
  v.volume = 0.3f + 0.25f * revs + 0.2f * gas;
  if (!playerCar) v.volume *= 0.5f * DistanceFade(listenerMetres);
  return v;
}

float ImpactSpeed(engine::Vec3 before, engine::Vec3 after, float seconds) {
  if (!(seconds > 0)) return 0;
  float change = engine::Length(after - before);
  // Over 0.02 s ordinary driving is allowed 0.4 m/s, so a drop from 10 to 4 m/s counts as an
  // impact of 5.6.
  float impact = change - kOrdinaryAcceleration * seconds;
  return std::isfinite(impact) && impact > 0 ? impact : 0;
}

float ThudVolume(float impact) {
  if (!(impact >= 2)) return 0;
  return engine::Clamp(0.25f + 0.75f * (impact - 2) / 12, 0, 1);
}

float SquealVolume(float sideways, bool grounded) {
  sideways = std::fabs(Finite(sideways, 0));
  if (!grounded || sideways < 2) return 0;
  // Starts at 0.15 at 2 m/s, gives 0.45 at 6 and reaches its cap of 0.75 at 10.
  return engine::Clamp(0.15f + 0.6f * (sideways - 2) / 8, 0, 0.75f);
}

void CarSound::OnStart() {
  auto& e = object().AddComponent<engine::AudioSource>();
  e.clip = engineClip;
  e.loop = true;
  e.volume = 0;
  engine_ = &e;
  auto& s = object().AddComponent<engine::AudioSource>();
  s.clip = squealClip;
  s.loop = true;
  s.volume = 0;
  squeal_ = &s;
  effects_ = &object().AddComponent<engine::AudioSource>();
  listener_ = engine().Find(names::kVehicleCamera);
}

void CarSound::OnFrame() {
  engine::AudioSource* eng = engine_.Get();
  engine::AudioSource* sq = squeal_.Get();
  if (!eng || !sq) return;
  // A held game (paused, or before the scene runs) keeps its engines quiet.
  bool running = engine().gameSpeed() > 0;
  engine::Object* ear = listener_.Get();
  // Without a camera the distance counts as 0, so computer cars are heard as if close by.
  float metres = ear ? engine::Distance(ear->Position(), object().Position()) : 0;
  auto* controller = object().GetComponent<engine::CarController>();
  // Only for the squeal and the thud: EngineVoiceFor applies the distance itself, and using this
  // on the engine would fade it twice.
  float fade = playerCar ? 1 : DistanceFade(metres);

  EngineVoice v = EngineVoiceFor(controller ? controller->engineRpm() : kSoundIdleRpm, controller ? controller->gas : 0,
                                 playerCar, metres, controller ? controller->speedKmh() : 0);
  eng->pitch = v.pitch;
  eng->volume = v.volume;
  eng->playing = running && v.volume > 0;

  auto* body = object().GetComponent<engine::RigidBody>();
  if (!body) return;
  engine::Vec3 velocity = body->velocity();
  float sideways = engine::Dot(velocity, object().Right());
  bool grounded = controller && controller->groundedWheels() >= 2;
  sq->volume = SquealVolume(sideways, grounded) * fade * (playerCar ? 1 : 0.6f);
  sq->pitch = 1 + 0.02f * std::min(std::fabs(sideways), 15.0f);
  sq->playing = running && sq->volume > 0;

  float dt = engine().clock().gameDelta;
  // Leaving before the last values are stored means the first frame after a pause is compared with
  // the last one before it.
  if (!running || !(dt > 0)) return;
  engine::Vec3 position = object().Position();
  thudCooldown_ = std::max(thudCooldown_ - dt, 0.0f);
  // A car set back on its wheels jumps: that is no collision.
  bool moved = haveLast_ && engine::Length(position - lastPosition_) > (engine::Length(velocity) + 5) * dt + 2;
  // At 20 m/s and 0.02 s, a step of more than 2.5 m counts as a reset, not a crash. The cooldown
  // is clamped to exactly 0 above, which makes the equality test work.
  if (haveLast_ && !moved && thudCooldown_ == 0) {
    float volume = ThudVolume(ImpactSpeed(lastVelocity_, velocity, dt)) * fade;
    if (volume > 0.02f)
      if (engine::AudioSource* fx = effects_.Get()) {
        fx->PlayOneShot(thudClip, volume);
        thudCooldown_ = kThudGapSeconds;
      }
  }
  // Stored after a reset too, so the next frame is measured from the car's new place.
  lastVelocity_ = velocity;
  lastPosition_ = position;
  haveLast_ = true;
}

}  // namespace kalo
