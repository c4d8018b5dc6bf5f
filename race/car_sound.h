// CarSound: one car's own sounds. An engine loop whose pitch follows the revs and whose volume follows
// the revs, the throttle and the distance to the camera (the player's car loudest), a thud when the car
// is struck or strikes something, and a tyre squeal while it slides sideways. The mapping from the car's
// state to levels is the small pure functions below; the component is the glue.
#pragma once

#include <string>

#include "platform/engine/audio.h"
#include "platform/engine/engine.h"
#include "platform/engine/math.h"

namespace kalo {

// ---- levels ----

struct EngineVoice {
  float pitch = 1;   ///< playback-rate factor of the idle loop
  float volume = 0;  ///< 0..1
  constexpr bool operator==(const EngineVoice&) const = default;
};

inline constexpr float kSoundIdleRpm = 900;
inline constexpr float kSoundRedlineRpm = 7000;

/// 1 up to a few metres from the listener, falling to 0 at `kHearingMetres`.
float DistanceFade(float metres);
inline constexpr float kHearingMetres = 45;

/// Speed at which the engine's pitch stops rising with speed (only the revs move it beyond).
inline constexpr float kSoundTopKmh = 250;

/// Pitch rises with the speed (1 standing, 2.4 at kSoundTopKmh) and with the revs within the gear (up to 0.6
/// more at the red line), a little more under throttle: through the gears it keeps climbing, dipping at each
/// change. The volume grows with revs and throttle. Computer cars sound at half the player's level, faded
/// with distance.
EngineVoice EngineVoiceFor(float rpm, float throttle, bool playerCar, float listenerMetres, float speedKmh = 0);

/// The part of a change of velocity over `seconds` that no brake or engine could have made: a collision.
/// Metres per second; 0 for an ordinary frame.
float ImpactSpeed(engine::Vec3 before, engine::Vec3 after, float seconds);
/// A thud's volume for an impact (0: no thud below 2 m/s; full at 14 m/s).
float ThudVolume(float impactMetresPerSecond);
/// The squeal's volume for the sideways speed of a car whose wheels touch the road (0 below 2 m/s).
float SquealVolume(float sidewaysMetresPerSecond, bool grounded);

// ---- the component ----

class CarSound : public engine::Component {
 public:
  std::string engineClip = "Sounds/engine";
  std::string thudClip = "Sounds/thud";
  std::string squealClip = "Sounds/squeal";
  /// The player's car is heard at full level wherever the camera is.
  bool playerCar = false;

 protected:
  void OnStart() override;
  void OnFrame() override;

 private:
  engine::Weak<engine::AudioSource> engine_, squeal_, effects_;
  engine::Weak<engine::Object> listener_;
  engine::Vec3 lastVelocity_{}, lastPosition_{};
  bool haveLast_ = false;
  float thudCooldown_ = 0;  // seconds of game time
};

}  // namespace kalo
