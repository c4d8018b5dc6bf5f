#include "race/car_sound.h"

#include <gtest/gtest.h>

#include <cmath>

#include "race/race_manager.h"
#include "race_test_world.h"

namespace kalo {
namespace {
using testing::BuildDrivingCar;
using testing::RaceTestWorld;

TEST(CarSoundLevels, EnginePitchAndVolumeFollowSpeedRevsThrottleAndDistance) {
  struct Case {
    float rpm, throttle;
    bool player;
    float metres, kmh;
    EngineVoice want;
  };
  const Case cases[] = {
      {900, 0, true, 0, 0, {1.0f, 0.3f}},            // idle
      {900, 1, true, 0, 0, {1.08f, 0.5f}},           // blipping the throttle at a standstill
      {3950, 0.5f, true, 0, 0, {1.34f, 0.525f}},     // half revs, half throttle, standing (the clutch slipping)
      {3950, 0.5f, true, 0, 125, {2.04f, 0.525f}},   // the same revs at half the top speed: higher
      {7000, 1, true, 0, 250, {3.08f, 0.75f}},       // red line at the top speed, flat out: the highest and loudest
      {9000, 2, true, 500, 400, {3.08f, 0.75f}},     // beyond the range: held at the top; the player is never faded
      {100, -1, true, 0, 0, {1.0f, 0.3f}},           // below idle and a negative pedal: held at the bottom
      {2000, 0.5f, true, 0, -25, {1.288f, 0.445f}},  // reversing: by its speed
      {NAN, NAN, true, 0, NAN, {1.0f, 0.3f}},        // no reading: idle
      {7000, 1, false, 3, 0, {1.68f, 0.375f}},       // a computer car beside the camera: half level
      {7000, 1, false, 45, 0, {1.68f, 0.0f}},        // out of hearing
      {7000, 1, false, NAN, 0, {1.68f, 0.0f}},       // nowhere: unheard
  };
  for (const Case& c : cases) {
    EngineVoice v = EngineVoiceFor(c.rpm, c.throttle, c.player, c.metres, c.kmh);
    EXPECT_NEAR(v.pitch, c.want.pitch, 1e-3f) << c.rpm << " rpm, gas " << c.throttle << ", " << c.kmh << " km/h";
    EXPECT_NEAR(v.volume, c.want.volume, 1e-3f) << c.rpm << " rpm, gas " << c.throttle << ", " << c.metres << " m";
  }
}

TEST(CarSoundLevels, ThroughTheGearsThePitchKeepsClimbingWithSpeed) {
  // Five gears of 45 km/h each, the revs sweeping from 3,000 to the red line in each: every gear's lowest
  // and average pitch stand clearly above the gear's before, though the pitch dips at each change.
  const float gearKmh = 45;
  std::vector<float> lowest(5, 99), sum(5, 0), count(5, 0);
  for (float kmh = 1; kmh < 5 * gearKmh; kmh += 0.5f) {
    int gear = static_cast<int>(kmh / gearKmh);
    float within = kmh / gearKmh - static_cast<float>(gear);
    float rpm = gear == 0 ? kSoundIdleRpm + (kSoundRedlineRpm - kSoundIdleRpm) * within
                          : 3000 + (kSoundRedlineRpm - 3000) * within;
    float pitch = EngineVoiceFor(rpm, 1, true, 0, kmh).pitch;
    lowest[gear] = std::min(lowest[gear], pitch);
    sum[gear] += pitch;
    count[gear] += 1;
  }
  for (int g = 1; g < 5; ++g) {
    EXPECT_GT(lowest[g], lowest[g - 1] + 0.15f) << "gear " << g + 1;
    EXPECT_GT(sum[g] / count[g], sum[g - 1] / count[g - 1] + 0.2f) << "gear " << g + 1;
  }
}

TEST(CarSoundLevels, DistanceFadesTheOthers) {
  // Farther is never louder.
  float last = 1;
  for (float m = 0; m <= 50; m += 0.5f) {
    float f = DistanceFade(m);
    EXPECT_LE(f, last) << m << " m";
    EXPECT_GE(f, 0);
    last = f;
  }
}

TEST(CarSoundLevels, ThudsFollowTheImpactAndSquealsTheSlide) {
  const float frame = 1 / 60.0f;
  // Hard braking or a launch is no impact; a wall at 20 m/s is.
  EXPECT_EQ(ImpactSpeed({0, 0, 30}, {0, 0, 29.8f}, frame), 0);
  EXPECT_EQ(ImpactSpeed({0, 0, 0}, {0, 0, 10}, 0), 0);
  EXPECT_NEAR(ImpactSpeed({0, 0, 20}, {0, 0, 0}, frame), 20 - 20 * frame, 1e-4f);
  EXPECT_NEAR(ImpactSpeed({0, 0, 10}, {6, 0, 10}, frame), 6 - 20 * frame, 1e-4f) << "struck from the side";
  struct Case {
    float in, want;
  };
  for (Case c : {Case{0, 0}, {1.9f, 0}, {2, 0.25f}, {8, 0.625f}, {14, 1}, {40, 1}, {NAN, 0}})
    EXPECT_NEAR(ThudVolume(c.in), c.want, 1e-4f) << c.in << " m/s";
  for (Case c : {Case{0, 0}, {1.9f, 0}, {2, 0.15f}, {6, 0.45f}, {-10, 0.75f}, {30, 0.75f}, {NAN, 0}})
    EXPECT_NEAR(SquealVolume(c.in, true), c.want, 1e-4f) << c.in << " m/s sideways";
  EXPECT_EQ(SquealVolume(10, false), 0) << "in the air the tyres are silent";
}

engine::AudioSource* SourceOf(engine::Engine& e, const engine::Object& car, const std::string& clip) {
  for (engine::AudioSource* s : e.FindComponents<engine::AudioSource>())
    if (&s->object() == &car && s->clip == clip) return s;
  return nullptr;
}

TEST(CarSound, EveryCarIdlesOnTheGridAndThePlayersEngineRevsUpWhenItDrives) {
  RaceTestWorld w({.waypoints = 8, .startSlots = 11, .drivable = true}, BuildDrivingCar, true);
  w.SelectRaw(0, 0, 1, 1);
  w.StartRace();
  RaceManager& m = w.manager();
  AddComputerDriver(*m.playerCarObject).skill = 0.9f;
  w.RunSeconds(1);
  ASSERT_GE(m.raceCars.size(), 2u);
  engine::AudioSource* mine = SourceOf(w.e, *m.playerCarObject, "Sounds/engine");
  ASSERT_TRUE(mine);
  EXPECT_TRUE(mine->loop && mine->playing);
  EXPECT_NEAR(mine->pitch, 1, 0.05f) << "idling behind the lights";
  for (const CarRef& c : m.raceCars) {
    if (c->carType != Car::UserType::AI) continue;
    engine::AudioSource* theirs = SourceOf(w.e, *c->thisCarObject, "Sounds/engine");
    ASSERT_TRUE(theirs);
    EXPECT_TRUE(theirs->playing);
    EXPECT_LE(theirs->volume, EngineVoiceFor(kSoundRedlineRpm, 1, true, 0).volume / 2 + 1e-5f)
        << "a computer car flat out is half as loud as the player's";
  }
  w.RunSeconds(3.5 + 5);
  EXPECT_GT(mine->pitch, 1.3f) << "revving on the way round";
  EXPECT_GT(mine->volume, 0.45f);
  // A clean drive round the loop neither squeals nor thuds.
  engine::AudioSource* squeal = SourceOf(w.e, *m.playerCarObject, "Sounds/squeal");
  ASSERT_TRUE(squeal);
  auto thuds = [&] {
    int n = 0;
    for (const std::string& c : w.e.audio().history()) n += c == "Sounds/thud";
    return n;
  };
  int squealFrames = 0;
  for (int i = 0; i < 600; ++i) {
    w.backend.RunFrames(1);
    squealFrames += squeal->playing;
  }
  EXPECT_EQ(squealFrames, 0);
  EXPECT_EQ(thuds(), 0);
  // Knocked sideways at 9 m/s: a thud, and the tyres squeal while the car slides.
  auto* body = m.playerCarObject->GetComponent<engine::RigidBody>();
  body->SetVelocity(body->velocity() + m.playerCarObject->Right() * 9);
  w.backend.RunFrames(1);
  EXPECT_EQ(thuds(), 1);
  EXPECT_TRUE(squeal->playing);
  EXPECT_GT(squeal->volume, 0.3f);
  // A held game holds its engines quiet; the sound switch pauses all output on top of that.
  w.e.SetGameSpeed(0);
  w.backend.RunFrames(1);
  EXPECT_FALSE(mine->playing);
}

}  // namespace
}  // namespace kalo
