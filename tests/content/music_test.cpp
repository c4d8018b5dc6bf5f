#include "content/music.h"
#include "content/track_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

namespace content {
namespace {

float Rms(const std::vector<float>& x, size_t from = 0) {
  double sum = 0;
  for (size_t i = from; i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
  return x.size() > from ? static_cast<float>(std::sqrt(sum / static_cast<double>(x.size() - from))) : 0;
}

/// What a phone's small speaker leaves of a sound, roughly: a second-order high-pass at 400 Hz.
std::vector<float> HighPass400(const std::vector<float>& x) {
  const double w = 2 * std::numbers::pi * 400 / kMusicRate, alpha = std::sin(w) / (2 * 0.7071), c = std::cos(w);
  const double a0 = 1 + alpha, b0 = (1 + c) / 2 / a0, b1 = -(1 + c) / a0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
  std::vector<float> y(x.size());
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    double v = b0 * x[i] + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x[i], y2 = y1, y1 = v;
    y[i] = static_cast<float>(v);
  }
  return y;
}

TEST(Music, EveryPieceSoundsWithinRangeAndKeepsMostOfItselfOnASmallSpeaker) {
  for (const std::string& name : MusicNames()) {
    MusicInfo info = DescribeMusic(name);
    ASSERT_TRUE(info.known) << name;
    engine::SoundClip clip = RenderMusic(name, 10);
    ASSERT_FALSE(clip.samples.empty()) << name;
    float peak = 0;
    for (float s : clip.samples) peak = std::max(peak, std::fabs(s));
    EXPECT_LE(peak, 1.0f) << name;
    EXPECT_GT(peak, 0.3f) << name;
    float loss = 20 * std::log10(Rms(clip.samples) / Rms(HighPass400(clip.samples)));
    EXPECT_LT(loss, 5.0f) << name << " loses " << loss << " dB through a 400 Hz high-pass";
  }
  EXPECT_FALSE(DescribeMusic("Menu").known);
  EXPECT_EQ(MakeMusic(""), nullptr);
}

TEST(Music, ALoopingPieceComesRoundWithoutAClickAndPlaysOnAfter) {
  for (const std::string& name : {std::string(kMenuTheme), RacePieceForTrack(1)}) {
    MusicInfo info = DescribeMusic(name);
    ASSERT_TRUE(info.loops) << name;
    EXPECT_EQ(info.lengthSamples, std::lround(info.bars * 4 * 60.0 / info.beatsPerMinute * kMusicRate)) << name;
    const int seam = info.lengthSamples;
    engine::SoundClip clip = RenderMusic(name, static_cast<float>(seam + kMusicRate) / kMusicRate);
    ASSERT_EQ(static_cast<int>(clip.samples.size()), seam + kMusicRate) << "a looping piece never ends";
    // Round the seam the last bar's tails (pads, echoes, a cymbal) ring on under the first bar's notes.
    // The notes sound alike every time round, so what the second time adds to a fresh start is those tails:
    // they must go on from the last sample before the seam, neither cut off nor jumping.
    engine::SoundClip fresh = RenderMusic(name, 0.5f);
    std::vector<float> tails(fresh.samples.size());
    for (size_t i = 0; i < tails.size(); ++i) tails[i] = clip.samples[seam + i] - fresh.samples[i];
    const float before = clip.samples[seam - 1], stepBefore = clip.samples[seam - 1] - clip.samples[seam - 2];
    EXPECT_NEAR(tails[0], before + stepBefore, 0.02f) << name << ": the tails jump at the seam";
    EXPECT_GT(Rms(std::vector<float>(tails.begin(), tails.begin() + kMusicRate / 20)), 0.01f)
        << name << ": nothing rings on past the seam";
    // No step at the seam is larger than the steps of the piece's first moments.
    float largest = 0;
    for (int i = 1; i < kMusicRate / 2; ++i)
      largest = std::max(largest, std::fabs(clip.samples[i] - clip.samples[i - 1]));
    for (int i = seam - 4; i < seam + 4; ++i)
      EXPECT_LE(std::fabs(clip.samples[i] - clip.samples[i - 1]), largest) << name;
    // It plays on as loud as the first time round.
    std::vector<float> first(clip.samples.begin(), clip.samples.begin() + kMusicRate);
    std::vector<float> second(clip.samples.begin() + seam, clip.samples.end());
    EXPECT_GT(Rms(second), 0.5f * Rms(first)) << name;
    EXPECT_LT(Rms(second), 2 * Rms(first)) << name;
  }
}

TEST(Music, StingersEndQuietlyAndRacePiecesTakeTurnsByTrack) {
  for (const char* name : {kFinishStinger, kWinStinger, kLoseStinger}) {
    MusicInfo info = DescribeMusic(name);
    EXPECT_FALSE(info.loops) << name;
    engine::SoundClip clip = RenderMusic(name, 30);
    EXPECT_EQ(static_cast<int>(clip.samples.size()), info.lengthSamples) << name;
    EXPECT_LT(clip.Seconds(), 8) << name;
    ASSERT_GT(clip.samples.size(), 100u);
    float tail = 0;
    for (size_t i = clip.samples.size() - 50; i < clip.samples.size(); ++i)
      tail = std::max(tail, std::fabs(clip.samples[i]));
    EXPECT_LT(tail, 0.01f) << name << " is cut off";
  }
  std::set<std::string> pieces;
  for (int track = 0; track < content::TrackCount(); ++track) {
    std::string piece = RacePieceForTrack(track);
    EXPECT_TRUE(DescribeMusic(piece).loops) << track;
    pieces.insert(piece);
  }
  EXPECT_EQ(static_cast<int>(pieces.size()), kRacePieceCount);
  EXPECT_NE(RacePieceForTrack(0), RacePieceForTrack(1));
  EXPECT_TRUE(DescribeMusic(RacePieceForTrack(-1)).known);
}

}  // namespace
}  // namespace content
