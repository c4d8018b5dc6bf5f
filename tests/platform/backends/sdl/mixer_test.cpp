#include "platform/backends/sdl/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

std::shared_ptr<const engine::SoundClip> Constant(float value, int samples, int rate = 1000) {
  auto c = std::make_shared<engine::SoundClip>();
  c->sampleRate = rate;
  c->samples.assign(samples, value);
  return c;
}

// Sample i holds i / 1000, so an output value tells directly which position of the clip was read.
std::shared_ptr<const engine::SoundClip> Ramp(int samples, int rate = 1000) {
  auto c = std::make_shared<engine::SoundClip>();
  c->sampleRate = rate;
  for (int i = 0; i < samples; ++i) c->samples.push_back(i / 1000.0f);
  return c;
}

engine::Mixer MakeMixer() { return engine::Mixer({.outputRate = 1000, .maxOneShots = 4, .masterVolume = 1}); }

std::vector<float> Mix(engine::Mixer& m, int frames) {
  // The buffer starts at -9, far outside the output range, so a sample that Mix failed to write
  // would stand out.
  std::vector<float> out(frames * 2, -9);
  m.Mix(out.data(), frames);
  return out;
}

TEST(Mixer, OverlappingOneShotsAddUpAndEndOnTheirOwn) {
  engine::Mixer m = MakeMixer();
  m.Play(Constant(0.25f, 10), 1, 1);
  m.Play(Constant(0.25f, 5), 0.5f, 1);
  auto out = Mix(m, 20);
  // 0.25 * 1 from the first clip plus 0.25 * 0.5 from the second.
  EXPECT_FLOAT_EQ(out[0], 0.375f);     // left
  EXPECT_FLOAT_EQ(out[1], 0.375f);     // right
  EXPECT_FLOAT_EQ(out[2 * 7], 0.25f);  // the short one has ended
  EXPECT_FLOAT_EQ(out[2 * 15], 0.0f);  // both have
  EXPECT_EQ(m.oneShotCount(), 0);
}

TEST(Mixer, StoppingASourceCutsItsOneShotsOnly) {
  engine::Mixer m = MakeMixer();
  // Only the addresses matter: they identify the source that a voice belongs to.
  int a = 0, b = 0;
  m.Play(Constant(0.25f, 100), 1, 1, &a);
  m.Play(Constant(0.25f, 100), 1, 1, &a);
  m.Play(Constant(0.4f, 100), 1, 1, &b);
  Mix(m, 10);
  m.StopOneShots(&a);
  EXPECT_EQ(m.oneShotCount(), 1);
  EXPECT_FLOAT_EQ(Mix(m, 10)[0], 0.4f);  // the sum stayed under the limiter's ceiling
}

std::shared_ptr<const engine::SoundClip> Sine(float hz, int samples, int rate = 1000) {
  auto c = std::make_shared<engine::SoundClip>();
  c->sampleRate = rate;
  for (int i = 0; i < samples; ++i) c->samples.push_back(std::sin(6.2831853f * hz * i / rate));
  return c;
}

TEST(Mixer, TheQuietestOneShotGivesWayWhenTooManyStart) {
  engine::Mixer m = MakeMixer();  // four one-shots at most
  int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  auto clip = Constant(0.1f, 100);
  m.Play(clip, 0.5f, 1, &a);
  m.Play(clip, 0.2f, 1, &b);
  m.Play(clip, 0.5f, 1, &c);
  m.Play(clip, 0.2f, 1, &d);
  m.Play(clip, 0.3f, 1, &e);  // b goes: the quietest, and older than d
  EXPECT_EQ(m.oneShotCount(), 4);
  m.StopOneShots(&b);
  EXPECT_EQ(m.oneShotCount(), 4) << "b was already gone";
  m.Play(clip, 0.1f, 1, &f);  // quieter than every voice: f itself is dropped
  // Nothing is stopped here, and the count staying at four shows that f never got a voice in place
  // of another.
  m.StopOneShots(&f);
  EXPECT_EQ(m.oneShotCount(), 4);
  m.StopOneShots(&d);
  EXPECT_EQ(m.oneShotCount(), 3);
  for (int i = 0; i < 50; ++i) m.Play(clip, 1, 1);
  EXPECT_EQ(m.oneShotCount(), 4) << "the cap holds under a burst";
}

TEST(Mixer, OnlyTheLoudestLoopsSoundPastTheLoopCap) {
  engine::Mixer m({.outputRate = 1000, .maxOneShots = 4, .maxLoops = 2, .masterVolume = 1});
  auto clip = Constant(0.5f, 100);
  int a = 0, b = 0, c = 0;
  m.SetLoops({{&a, clip, 0.2f, 1}, {&b, clip, 0.9f, 1}, {&c, clip, 0.5f, 1}});
  EXPECT_EQ(m.loopCount(), 2);
  Mix(m, 10);  // volumes glide in over the first buffer
  // The loop at 0.2 is the quietest of three and loses its place, leaving (0.9 + 0.5) * 0.5 = 0.7.
  EXPECT_NEAR(Mix(m, 10)[0], (0.9f + 0.5f) * 0.5f, 1e-6f);
}

TEST(Mixer, ManyLoudVoicesNeverLeaveTheCeilingAndTheLevelRecoversAfter) {
  // Full-scale voices at every cap and odd buffer sizes, as a crash pile-up with every engine revving.
  for (float master : {0.8f, 1.0f, 3.0f}) {
    engine::Mixer m({.outputRate = 1000, .maxOneShots = 32, .maxLoops = 8, .masterVolume = master});
    // Forty starts against a cap of 32, and ten loops below against a cap of 8, so both limits are
    // in force during the peak check.
    for (int i = 0; i < 40; ++i) m.Play(i % 2 ? Constant(1, 300) : Sine(37 + i, 300), 4, 1 + i * 0.05f);
    std::vector<int> keys(10);
    std::vector<engine::LoopState> loops;
    // The pointer difference is the key's index, which gives each loop its own pitch from 50 to
    // 113 Hz. The keys vector must not grow afterwards, as its addresses identify the loops.
    for (int& k : keys) loops.push_back({&k, Sine(50 + 7 * (&k - keys.data()), 200), 4, 1});
    m.SetLoops(loops);
    float peak = 0;
    // The same voices carry on from one buffer to the next, so a limiter that slipped at a
    // buffer's edge would show in the peak.
    for (int frames : {1, 7, 64, 128, 255, 512}) {
      auto out = Mix(m, frames);
      for (float v : out) peak = std::max(peak, std::fabs(v));
    }
    EXPECT_LE(peak, 1.0f) << "master " << master;
    EXPECT_GT(peak, 0.9f) << "held down, not silenced";
    EXPECT_LT(m.limiterGain(), 0.5f);
    // Once the loud voices are gone a quiet one plays at its own level again.
    m.SetLoops({});
    // The one-shots have 300 samples and a pitch of at least 1, so 2000 frames outlast them and
    // leave the limiter time to let go.
    Mix(m, 2000);
    m.Play(Constant(0.1f, 100), 1, 1);
    EXPECT_NEAR(Mix(m, 1)[0], 0.1f * master, 0.002f);
  }
}

TEST(Mixer, BrokenSamplesComeOutSilentNotAsNoise) {
  engine::Mixer m = MakeMixer();
  auto c = std::make_shared<engine::SoundClip>();
  c->sampleRate = 1000;
  c->samples = {NAN, INFINITY, -INFINITY, 0.25f};
  m.Play(c, 1, 1);
  auto out = Mix(m, 4);
  for (float v : out) EXPECT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0f);
  // Index 6 is the left sample of frame 3: the good sample after the broken ones still plays at
  // full level.
  EXPECT_FLOAT_EQ(out[6], 0.25f);
}

TEST(Mixer, LoopsArePitchedAndKeepTheirPlaceAcrossFrames) {
  engine::Mixer m = MakeMixer();
  auto clip = Ramp(100);
  int key = 0;
  m.SetLoops({{&key, clip, 1, 2}});
  auto out = Mix(m, 10);
  // Double pitch: every second sample (the volume glides in over the first buffer only).
  EXPECT_NEAR(out[2 * 9], 18 / 1000.0f, 1e-6f);
  // The same key keeps its position. Ten frames at double pitch read samples 0, 2 and so on to 18,
  // so the next read is 20, now in single steps.
  m.SetLoops({{&key, clip, 1, 1}});
  out = Mix(m, 3);
  EXPECT_NEAR(out[0], 20 / 1000.0f, 1e-6f);
  EXPECT_NEAR(out[2 * 2], 22 / 1000.0f, 1e-6f);
  // Past the end it wraps round.
  m.SetLoops({{&key, clip, 1, 1}});
  // The three frames before ended at position 23, and 23 + 77 = 100 is exactly the clip's length,
  // so the next read is sample 0.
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
  // A sound started during a pause is dropped, not kept for later, so it cannot burst out on
  // resuming.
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
  // At pitch 0 a voice would never move on, and below 0 it would run backwards; neither could
  // reach the clip's end and free its place.
  m.Play(Constant(0.5f, 10), 1, 0);
  m.Play(Constant(0.5f, 10), 1, -1);
  EXPECT_EQ(m.oneShotCount(), 0);
  int key = 0;
  // One loop has no clip, the other a sample rate of 0, which gives no usable playing speed.
  m.SetLoops({{&key, nullptr, 1, 1}, {&key, Constant(0.5f, 10, 0), 1, 1}});
  EXPECT_EQ(m.loopCount(), 0);
}

}  // namespace

/// Counts up from 0 (sample n is n / 1000) and ends after `length` samples, or runs on when 0.
class CountingStream : public engine::SoundStream {
 public:
  explicit CountingStream(int rate, int length = 0) : rate_(rate), length_(length) {}
  int sampleRate() const override { return rate_; }
  int Render(float* out, int count) override {
    int n = 0;
    for (; n < count && (length_ == 0 || next_ < length_); ++n) out[n] = static_cast<float>(next_++) / 1000;
    ++calls;
    return n;
  }
  int calls = 0;

 private:
  int rate_, length_, next_ = 0;
};

TEST(Mixer, StreamsPlayOnAcrossBlocksAtTheirOwnRateAndEndByThemselves) {
  engine::Mixer m = MakeMixer();
  int key = 0;
  auto endless = std::make_shared<CountingStream>(500);  // half the output rate: every sample twice, glided
  m.SetLoops({{&key, nullptr, 1, 1, endless, true}});
  std::vector<float> all;
  for (int block = 0; block < 5; ++block) {
    m.SetLoops({{&key, nullptr, 1, 1, endless, true}});  // fed again every frame, as the game does
    auto out = Mix(m, 300);
    for (int f = 0; f < 300; ++f) all.push_back(out[f * 2]);
  }
  // After the first block's fade-in the output climbs by half a step per frame, with no jump at any
  // block's or buffer's edge.
  for (size_t f = 301; f < all.size(); ++f) EXPECT_NEAR(all[f] - all[f - 1], 0.0005f, 1e-5f) << f;

  int other = 0;
  auto shortOne = std::make_shared<CountingStream>(1000, 50);
  m.SetLoops({{&other, nullptr, 1, 1, shortOne, true}});
  auto out = Mix(m, 100);
  EXPECT_FLOAT_EQ(out[2 * 99], 0) << "silent once it has ended";
  EXPECT_EQ(m.loopCount(), 0);
  // Fed again after its end, it stays ended: its place is the stream's own.
  m.SetLoops({{&other, nullptr, 1, 1, shortOne, true}});
  EXPECT_FLOAT_EQ(Mix(m, 10)[0], 0);
}

TEST(Mixer, MusicGivesWayToOneShotsAndComesBackAndIsNeverCappedAway) {
  engine::Mixer m({.outputRate = 1000, .maxLoops = 1, .masterVolume = 1, .duckReleaseSeconds = 0.1f});
  int music = 0, engineKey = 0;
  std::vector<engine::LoopState> loops = {{&engineKey, Constant(0.1f, 100), 1, 1},
                                          {&music, Constant(0.2f, 100), 1, 1, nullptr, true}};
  m.SetLoops(loops);
  EXPECT_EQ(m.loopCount(), 2) << "the cap of one loop counts the effects' loops only";
  Mix(m, 100);
  EXPECT_NEAR(Mix(m, 100)[0], 0.3f, 1e-5f);
  m.Play(Constant(0.4f, 200), 1, 1);
  auto ducked = Mix(m, 100);
  EXPECT_LT(m.duckGain(), 0.5f);
  EXPECT_NEAR(ducked[2 * 99], 0.4f + 0.1f + 0.2f * m.duckGain(), 1e-4f) << "the engine's loop is not ducked";
  Mix(m, 100);
  for (int k = 0; k < 10; ++k) Mix(m, 100);  // a second after the one-shot ended
  EXPECT_GT(m.duckGain(), 0.99f);
}
