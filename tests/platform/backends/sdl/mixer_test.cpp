#include "platform/backends/sdl/mixer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::shared_ptr<const engine::SoundClip> Constant(float value, int samples, int rate = 1000) {
  auto c = std::make_shared<engine::SoundClip>();
  c->sampleRate = rate;
  c->samples.assign(samples, value);
  return c;
}

std::shared_ptr<const engine::SoundClip> Ramp(int samples, int rate = 1000) {
  auto c = std::make_shared<engine::SoundClip>();
  c->sampleRate = rate;
  for (int i = 0; i < samples; ++i) c->samples.push_back(i / 1000.0f);
  return c;
}

engine::Mixer MakeMixer() { return engine::Mixer({.outputRate = 1000, .maxOneShots = 4, .masterVolume = 1}); }

std::vector<float> Mix(engine::Mixer& m, int frames) {
  std::vector<float> out(frames * 2, -9);
  m.Mix(out.data(), frames);
  return out;
}

TEST(Mixer, OverlappingOneShotsAddUpAndEndOnTheirOwn) {
  engine::Mixer m = MakeMixer();
  m.Play(Constant(0.25f, 10), 1, 1);
  m.Play(Constant(0.25f, 5), 0.5f, 1);
  auto out = Mix(m, 20);
  EXPECT_FLOAT_EQ(out[0], 0.375f);     // left
  EXPECT_FLOAT_EQ(out[1], 0.375f);     // right
  EXPECT_FLOAT_EQ(out[2 * 7], 0.25f);  // the short one has ended
  EXPECT_FLOAT_EQ(out[2 * 15], 0.0f);  // both have
  EXPECT_EQ(m.oneShotCount(), 0);
}

TEST(Mixer, StoppingASourceCutsItsOneShotsOnly) {
  engine::Mixer m = MakeMixer();
  int a = 0, b = 0;
  m.Play(Constant(0.25f, 100), 1, 1, &a);
  m.Play(Constant(0.25f, 100), 1, 1, &a);
  m.Play(Constant(0.5f, 100), 1, 1, &b);
  Mix(m, 10);
  m.StopOneShots(&a);
  EXPECT_EQ(m.oneShotCount(), 1);
  EXPECT_FLOAT_EQ(Mix(m, 10)[0], 0.5f);
}

TEST(Mixer, TooManyOneShotsStopTheOldestAndLoudSumsAreClipped) {
  engine::Mixer m = MakeMixer();
  for (int i = 0; i < 6; ++i) m.Play(Constant(0.5f, 100), 1, 1);
  EXPECT_EQ(m.oneShotCount(), 4);
  auto out = Mix(m, 4);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
}

TEST(Mixer, LoopsArePitchedAndKeepTheirPlaceAcrossFrames) {
  engine::Mixer m = MakeMixer();
  auto clip = Ramp(100);
  int key = 0;
  m.SetLoops({{&key, clip, 1, 2}});
  auto out = Mix(m, 10);
  // Double pitch: every second sample (the volume glides in over the first buffer only).
  EXPECT_NEAR(out[2 * 9], 18 / 1000.0f, 1e-6f);
  m.SetLoops({{&key, clip, 1, 1}});
  out = Mix(m, 3);
  EXPECT_NEAR(out[0], 20 / 1000.0f, 1e-6f);
  EXPECT_NEAR(out[2 * 2], 22 / 1000.0f, 1e-6f);
  // Past the end it wraps round.
  m.SetLoops({{&key, clip, 1, 1}});
  Mix(m, 77);
  out = Mix(m, 2);
  EXPECT_NEAR(out[0], 0.0f, 1e-6f);
  EXPECT_NEAR(out[2], 1 / 1000.0f, 1e-6f);
  // A loop missing from the next list stops.
  m.SetLoops({});
  EXPECT_EQ(m.loopCount(), 0);
  out = Mix(m, 2);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
}

TEST(Mixer, PausedIsSilentHoldsLoopsAndDropsNewOneShots) {
  engine::Mixer m = MakeMixer();
  auto clip = Ramp(100);
  int key = 0;
  m.SetLoops({{&key, clip, 1, 1}});
  Mix(m, 10);
  m.SetPaused(true);
  m.Play(Constant(0.5f, 100), 1, 1);
  EXPECT_EQ(m.oneShotCount(), 0);
  auto out = Mix(m, 10);
  for (float v : out) EXPECT_EQ(v, 0.0f);
  m.SetPaused(false);
  out = Mix(m, 1);
  EXPECT_NEAR(out[0], 10 / 1000.0f, 1e-6f) << "the loop goes on where it stopped";
}

TEST(Mixer, BadClipsAndValuesAreIgnored) {
  engine::Mixer m = MakeMixer();
  m.Play(nullptr, 1, 1);
  m.Play(Constant(0.5f, 0), 1, 1);
  m.Play(Constant(0.5f, 10), 1, 0);
  m.Play(Constant(0.5f, 10), 1, -1);
  EXPECT_EQ(m.oneShotCount(), 0);
  int key = 0;
  m.SetLoops({{&key, nullptr, 1, 1}, {&key, Constant(0.5f, 10, 0), 1, 1}});
  EXPECT_EQ(m.loopCount(), 0);
}

}  // namespace
