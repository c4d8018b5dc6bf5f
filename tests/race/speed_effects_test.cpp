/*
 * Checks the effects a moving car leaves behind: tyre marks, smoke, dust, wall sparks and nitro
 * flames. The plain functions that turn speed, braking, wall gap or push into a strength or rate
 * are tested with tables of values. The components are tested in a running engine, where
 * SlideScene forces a car along at a chosen velocity and the test counts marks and puffs and
 * inspects their meshes. Smoke, dust and sparks share one puff count and one mesh, so the tests
 * tell them apart by colour and by the ground they set up.
 */
#include "race/speed_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/testing/scenarios.h"

namespace kalo {
namespace {

TEST(TyreSlide, SidewaysSpeedOrHardBrakingMakeMarksAndSmoke) {
  struct Case {
    float sideways, forward, brake;
    bool grounded;
    float slide;
    bool marks, smoke;
  };
  // The sideways values fit (|sideways| - 2.5) / 6, held between 0 and 1: 3.7 gives 1.2 / 6 = 0.2
  // and 6.5 gives 4 / 6 = 0.6667. Hard braking at speed gives a flat 0.3, and the larger of the
  // two counts, not their sum.
  const Case cases[] = {
      {0, 30, 0, true, 0, false, false},         // driving straight
      {2.4f, 30, 0, true, 0, false, false},      // the drift of an ordinary bend
      {3.7f, 30, 0, true, 0.2f, true, false},    // sliding: marks first
      {4.9f, 30, 0, true, 0.4f, true, true},     // and smoke a little harder
      {-8.5f, 30, 0, true, 1, true, true},       // either way round, full at 8.5 m/s
      {20, 30, 0, true, 1, true, true},          // and no further
      {12, 30, 0, false, 0, false, false},       // in the air: nothing
      {0, 25, 1, true, 0.3f, true, false},       // stamping on the brakes at speed marks, without smoke
      {0, -16, 1, true, 0.3f, true, false},      // backwards too
      {6.5f, 25, 1, true, 0.6667f, true, true},  // sliding as well: the harder of the two
      {0, 14, 1, true, 0, false, false},         // slower braking leaves nothing
      {0, 25, 0.8f, true, 0, false, false},      // nor a firm press short of stamping
      {NAN, NAN, NAN, true, 0, false, false},    // no reading: nothing
  };
  for (const Case& c : cases) {
    float s = TyreSlide(c.sideways, c.forward, c.brake, c.grounded);
    EXPECT_NEAR(s, c.slide, 1e-4f) << c.sideways << " sideways, " << c.forward << " forward, brake " << c.brake;
    EXPECT_EQ(LaysMarks(s), c.marks) << c.sideways;
    EXPECT_EQ(Smokes(s), c.smoke) << c.sideways;
  }
  // Smoke does not fade in from nothing: the rate is 0 just under the threshold, jumps to 4 on it
  // and reaches 14 at a full slide.
  EXPECT_EQ(SmokeRate(0.39f), 0);
  EXPECT_NEAR(SmokeRate(kSmokeSlide), 4, 1e-4f);
  EXPECT_NEAR(SmokeRate(1), 14, 1e-4f);
}

TEST(TyreSlide, LowQualityHoldsTheFewestMarksAndPuffs) {
  EXPECT_EQ(TyreEffectsBudgetFor(0), (TyreEffectsBudget{160, 10}));
  EXPECT_EQ(TyreEffectsBudgetFor(1), (TyreEffectsBudget{400, 28}));
  EXPECT_EQ(TyreEffectsBudgetFor(2), (TyreEffectsBudget{600, 40}));
  // A quality level above the highest known one falls back to the highest budget.
  EXPECT_EQ(TyreEffectsBudgetFor(7), TyreEffectsBudgetFor(2));
}

// A car on flat ground with the effects attached. The engine is a member and creates both the car
// and the effects, so the two pointers hold only as long as the scene does.
struct SlideScene {
  engine::Engine e;
  engine::Object* car = nullptr;
  TyreEffects* fx = nullptr;
  explicit SlideScene(TyreEffectsBudget budget = {400, 28}) {
    // Physics goes in before the ground and the car that depend on it.
    engine::PhysicsWorld::Install(e);
    engine::testing::AddFlatGround(e);
    car = &engine::testing::BuildTestCar(e, {0, 0.2f, 0}, engine::Quat{});
    fx = &e.CreateObject("TyreEffects").AddComponent<TyreEffects>();
    // Switches off the choice by quality level, so that the budget given to the constructor is the
    // one in force.
    fx->budgetByQuality = false;
    fx->budget = budget;
    engine::testing::RunSeconds(e, 0.5f);  // settle on the wheels
  }
  // Keeps the car facing +z and moving at this velocity (world), frame after frame.
  void Drive(engine::Vec3 velocity, float seconds) {
    auto* body = car->GetComponent<engine::RigidBody>();
    // Turns the car back to face +z where it stands. World x is then its sideways speed and world
    // z its forward speed, which lets a test pick a slide directly.
    body->Teleport(car->Position(), engine::Quat{}, true);
    int frames = static_cast<int>(std::lround(seconds / engine::testing::kFrame));
    for (int i = 0; i < frames; ++i) {
      // Set again before every tick, because tyre grip and contacts would otherwise slow the car
      // or turn it during the step and change the slide being tested.
      body->SetVelocity(velocity);
      body->SetAngularVelocity({});
      e.Tick(engine::testing::kFrame);
    }
  }
};

TEST(TyreEffects, ASlidingCarLeavesMarksOnTheRoadAndSmokeThatClears) {
  SlideScene s;
  EXPECT_EQ(s.fx->markCount(), 0);
  s.Drive({0, 0, 20}, 1);
  EXPECT_EQ(s.fx->markCount(), 0) << "driving straight marks nothing";
  EXPECT_EQ(s.fx->puffCount(), 0);
  EXPECT_EQ(s.fx->markMesh(), nullptr);

  // 10 m/s sideways is past the 8.5 at which a slide is full, so both marks and smoke are due.
  s.Drive({10, 0, 15}, 1);  // thrown sideways
  const int marks = s.fx->markCount();
  EXPECT_GT(marks, 10);
  EXPECT_GT(s.fx->puffCount(), 3);
  s.Drive({0, 0, 20}, 0.2f);  // gripping again: the marks' mesh catches up
  EXPECT_EQ(s.fx->markCount(), marks);
  const engine::Mesh* m = s.fx->markMesh();
  ASSERT_NE(m, nullptr);
  // Four corners for each mark and none shared between neighbours, so the vertex count is exactly
  // four times the mark count.
  EXPECT_EQ(m->positions.size(), static_cast<size_t>(marks) * 4) << "one mesh: every segment a quad";
  for (const engine::Vec3& p : m->positions) EXPECT_NEAR(p.y, 0.02f, 0.05f) << "on the ground, just above it";
  const engine::Mesh* smoke = s.fx->smokeMesh();
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(smoke->uvs.size(), smoke->positions.size());

  // With the 0.2 s above, this makes 1.5 s of grip: long enough for the last puff to go, while the
  // marks must not change in number.
  s.Drive({0, 0, 20}, 1.3f);
  EXPECT_EQ(s.fx->markCount(), marks) << "the marks stay where they were laid, no new ones";
  EXPECT_EQ(s.fx->puffCount(), 0) << "the smoke has cleared";
  EXPECT_EQ(s.fx->smokeMesh(), nullptr);
}

TEST(TyreEffects, MarksAndPuffsStayWithinTheirBudget) {
  SlideScene s({12, 4});
  s.Drive({12, 0, 20}, 4);
  // Four seconds of full slide lay far more than 12 marks. The count has to stay at the limit,
  // neither growing past it nor dropping back as old marks are replaced.
  EXPECT_EQ(s.fx->markCount(), 12) << "the oldest give way to the newest";
  EXPECT_LE(s.fx->puffCount(), 4);
  EXPECT_GT(s.fx->puffCount(), 0);
  // A budget of zero is a valid setting that turns the effect off, even in a full slide.
  SlideScene none({0, 0});
  none.Drive({12, 0, 20}, 1);
  EXPECT_EQ(none.fx->markCount(), 0);
  EXPECT_EQ(none.fx->puffCount(), 0);
}

TEST(TyreEffects, WhenNothingIsDrawnNothingIsLaid) {
  SlideScene s;
  s.e.SetDrawsFrames(false);  // as the headless backend does
  s.Drive({12, 0, 20}, 1);
  EXPECT_EQ(s.fx->markCount(), 0);
  EXPECT_EQ(s.fx->puffCount(), 0);
}

TEST(TyreEffects, DustFollowsSpeedAndSparksNeedAWallAndPace) {
  struct Case {
    float speed, dust;
  } dust[] = {{0, 0}, {3.9f, 0}, {4, 2}, {14.5f, 5}, {25, 8}, {60, 8}, {-25, 8}, {NAN, 0}};
  // Dust starts at 4 m/s with a rate of 2 and rises evenly to 8 at 25 m/s. Halfway, at 14.5, it is
  // 5. Direction does not matter, and a speed that is not a number gives none.
  for (const Case& c : dust) EXPECT_NEAR(DustRate(c.speed), c.dust, 1e-4f) << c.speed;
  // The first argument is the gap to the wall, zero or negative when touching, and the second is
  // the speed. Both conditions must hold.
  EXPECT_TRUE(Scrapes(0, 20));
  EXPECT_TRUE(Scrapes(-0.3f, 6));  // pressed into it
  EXPECT_FALSE(Scrapes(0.5f, 20)) << "clear of the wall";
  EXPECT_FALSE(Scrapes(0, 3)) << "leaning on it at walking pace";
  EXPECT_FALSE(Scrapes(NAN, 20));
  EXPECT_FALSE(Scrapes(1e9f, 20));
}

TEST(TyreEffects, WheelsOnLooseGroundThrowDustOfItsColour) {
  SlideScene s;
  const engine::Color sand{0.8f, 0.7f, 0.5f, 1};
  s.fx->ground = [sand](engine::Vec3) { return GroundAt{.loose = true, .dust = sand}; };
  s.Drive({0, 0, 3}, 0.5f);
  EXPECT_EQ(s.fx->puffCount(), 0) << "too slow to raise dust";
  s.Drive({0, 0, 20}, 0.5f);
  EXPECT_GT(s.fx->puffCount(), 5) << "straight on, no slide: dust alone";
  EXPECT_EQ(s.fx->markCount(), 0);
  const engine::Mesh* m = s.fx->smokeMesh();
  ASSERT_NE(m, nullptr);
  // Red and blue must match the ground's own colour, which shows that the puffs are dust and not
  // tyre smoke.
  for (const engine::Color& c : m->colors) {
    EXPECT_FLOAT_EQ(c.r, sand.r);
    EXPECT_FLOAT_EQ(c.b, sand.b);
  }
  s.fx->ground = [](engine::Vec3) { return GroundAt{}; };  // back on the asphalt
  s.Drive({0, 0, 20}, 1.5f);
  EXPECT_EQ(s.fx->puffCount(), 0) << "the dust settles and no more is raised";
}

TEST(TyreEffects, ACarScrapingAWallThrowsSparksAtTheWall) {
  SlideScene s;
  // A wall at x = 0.9, along +z: the car's right side touches it.
  s.fx->ground = [](engine::Vec3 p) { return GroundAt{.wallGap = 0.9f - p.x + 0.1f, .wallOut = {1, 0, 0}}; };
  s.Drive({0, 0, 2}, 0.5f);
  EXPECT_EQ(s.fx->puffCount(), 0) << "no sparks at walking pace";
  // Kept to a tenth of a second because sparks are short-lived: they have to be looked at while
  // they still exist.
  s.Drive({0, 0, 20}, 0.1f);
  ASSERT_GT(s.fx->puffCount(), 1);
  const engine::Mesh* m = s.fx->smokeMesh();
  ASSERT_NE(m, nullptr);
  for (const engine::Color& c : m->colors) EXPECT_GT(c.r, c.b + 0.4f) << "hot orange, not smoke";
  // Starts far below any real position, so the first vertex always replaces it. The car began at x
  // = 0 and is driven straight along z, so a clearly positive x lies on its right.
  float rightmost = -1e9f;
  for (const engine::Vec3& p : m->positions) rightmost = std::max(rightmost, p.x);
  EXPECT_GT(rightmost, 0.5f) << "thrown from the car's right side, at the wall";
  s.fx->ground = [](engine::Vec3) { return GroundAt{}; };
  s.Drive({0, 0, 20}, 0.5f);
  EXPECT_EQ(s.fx->puffCount(), 0) << "sparks die in a moment";
}

TEST(NitroFlame, LengthGrowsWithThePushUpToACap) {
  struct Case {
    float push, length;
  } cases[] = {{0, 0.6f}, {30, 0.9f}, {100, 1.6f}, {180, 1.6f}, {-5, 0.6f}, {NAN, 0.6f}};
  // The length is 0.6 plus a hundredth of the push, up to 1.6: a push of 30 gives 0.9, while 100
  // and 180 both give 1.6. Negative or unreadable pushes fall back to 0.6.
  for (const Case& c : cases) EXPECT_NEAR(NitroFlameLength(c.push), c.length, 1e-4f) << c.push;
}

TEST(NitroFlame, FlamesRampUpWhenLitAndStretchByThePush) {
  engine::Engine e;
  engine::Object& nos = e.CreateObject("NOS");
  engine::Object& flame = e.CreateObject("Flame 0", &nos);
  auto& f = nos.AddComponent<NitroFlame>();
  f.push = 30;
  e.Tick(engine::testing::kFrame);
  // Under 0.27, three tenths of the full 0.9.
  EXPECT_LT(flame.localScale.z, 0.9f * 0.3f) << "lit a frame ago: short";
  float longest = 0, shortest = 10;
  for (int i = 0; i < 60; ++i) {
    e.Tick(engine::testing::kFrame);
    // Skips the first 11 frames, while the flame is still growing, so that the extremes describe
    // the flicker alone. Their midpoint should lie near the 0.9 that a push of 30 gives.
    if (i > 10) longest = std::max(longest, flame.localScale.z), shortest = std::min(shortest, flame.localScale.z);
  }
  EXPECT_NEAR((longest + shortest) / 2, 0.9f, 0.2f);
  EXPECT_GT(longest - shortest, 0.05f) << "it flickers";
  // Switching the object off and on has to restart the ramp. If the old progress were kept, the
  // flame would jump almost at once towards the 1.6 of the stronger push.
  nos.SetActive(false);
  f.push = 180;
  nos.SetActive(true);
  e.Tick(engine::testing::kFrame);
  EXPECT_LT(flame.localScale.z, 0.5f) << "relit: ramps up again";
  for (int i = 0; i < 30; ++i) e.Tick(engine::testing::kFrame);
  EXPECT_GT(flame.localScale.z, 1.2f) << "the strongest push, the longest flame";
}

}  // namespace
}  // namespace kalo
