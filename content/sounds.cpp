#include "content/sounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "content/mesh_builder.h"

namespace content {

namespace {

constexpr int kRate = 22050;
constexpr float kTau = 2 * std::numbers::pi_v<float>;

engine::SoundClip Clip(float seconds) {
  engine::SoundClip c;
  c.sampleRate = kRate;
  c.samples.assign(static_cast<size_t>(seconds * kRate), 0.f);
  return c;
}

// Noise in -1..1, the same on every run.
struct Noise {
  Dice dice{99};
  float Next() { return dice.Unit() * 2 - 1; }
};

void Normalise(engine::SoundClip& c, float peak) {
  float m = 0;
  for (float s : c.samples) m = std::max(m, std::fabs(s));
  if (m > 0)
    for (float& s : c.samples) s *= peak / m;
}

engine::SoundClip Click() {
  auto c = Clip(0.04f);
  Noise n;
  for (size_t i = 0; i < c.samples.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    float env = std::exp(-t * 160);
    c.samples[i] = env * (0.7f * std::sin(kTau * 1900 * t) + 0.3f * n.Next());
  }
  Normalise(c, 0.6f);
  return c;
}

engine::SoundClip Nos() {
  auto c = Clip(1.3f);
  Noise n;
  float low = 0, band = 0;
  for (size_t i = 0; i < c.samples.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    float env = std::min(t / 0.08f, 1.0f) * std::exp(-std::max(0.f, t - 0.2f) * 2.6f);
    // A rushing hiss whose colour rises, over a low rumble.
    float cutoff = 0.05f + 0.25f * std::min(t / 0.5f, 1.0f);
    low += cutoff * (n.Next() - low);
    band += 0.02f * (low - band);
    float rumble = 0.35f * std::sin(kTau * 70 * t + 2 * std::sin(kTau * 9 * t));
    c.samples[i] = env * ((low - band) * 2.2f + rumble);
  }
  Normalise(c, 0.8f);
  return c;
}

engine::SoundClip Engine() {
  // Four firing cycles at a fundamental of 40 Hz: 2,205 samples, so every partial has whole cycles and
  // the loop is seamless. Sixty partials with a throat of resonances between 500 Hz and 2 kHz: what a
  // phone's small speaker plays, and what keeps the engine heard as its pitch rises.
  constexpr int kCycles = 4;
  constexpr float kFundamental = 40;
  auto c = Clip(kCycles / kFundamental);
  Dice dice{7};
  constexpr int kPartials = 60;
  float amplitude[kPartials], phase[kPartials];
  for (int k = 1; k <= kPartials; ++k) {
    float f = kFundamental * static_cast<float>(k);
    auto bump = [f](float centre, float width) { return std::exp(-(f - centre) * (f - centre) / (width * width)); };
    amplitude[k - 1] = std::pow(static_cast<float>(k), -0.75f) * (1 + 2.2f * bump(650, 220) + 1.6f * bump(1400, 380));
    phase[k - 1] = kTau * dice.Unit();
  }
  // The cylinders do not fire quite alike: each cycle of the four has its own strength, glided between.
  const float strength[kCycles] = {1.0f, 0.82f, 0.93f, 0.76f};
  for (size_t i = 0; i < c.samples.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    float s = 0;
    // The odd sub-harmonics at 10 Hz steps (of the four-cycle pattern) add the burble.
    for (int k = 0; k < kPartials; ++k) s += amplitude[k] * std::sin(kTau * kFundamental * (k + 1) * t + phase[k]);
    float cycle = t * kFundamental;
    int n = static_cast<int>(cycle) % kCycles;
    float blend = cycle - std::floor(cycle);
    float gain = strength[n] + (strength[(n + 1) % kCycles] - strength[n]) * blend;
    // The firing pulse: the level peaks early in each cycle.
    float pulse = 0.75f + 0.25f * std::cos(kTau * cycle);
    c.samples[i] = std::tanh(0.35f * s * gain * pulse);
  }
  Normalise(c, 0.6f);
  return c;
}

engine::SoundClip Beep(float frequency, float seconds) {
  auto c = Clip(seconds);
  for (size_t i = 0; i < c.samples.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    float env = std::min(t / 0.005f, 1.0f) * std::min((seconds - t) / 0.03f, 1.0f);
    c.samples[i] = env * (0.8f * std::sin(kTau * frequency * t) + 0.2f * std::sin(kTau * frequency * 2 * t));
  }
  Normalise(c, 0.6f);
  return c;
}

engine::SoundClip Thud() {
  auto c = Clip(0.45f);
  Noise n;
  float low = 0, lower = 0, phase = 0, crack = 0;
  for (size_t i = 0; i < c.samples.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    float f = 70 + 130 * std::exp(-t * 18);  // the pitch falls as the hit dies away
    phase += kTau * f / kRate;
    float white = n.Next();
    low += 0.08f * (white - low);
    lower += 0.02f * (white - lower);
    // The body's knock, and a crack of panel and glass above it that a phone's speaker can play.
    crack += 0.45f * ((white - low) - crack);  // between about 300 Hz and 2 kHz
    c.samples[i] = 0.7f * std::exp(-t * 11) * std::sin(phase) + std::exp(-t * 40) * (low - lower) * 2.5f +
                   2.2f * crack * std::exp(-t * 28);
  }
  Normalise(c, 0.9f);
  return c;
}

engine::SoundClip Squeal() {
  // Half a second of rubber: two high partials with whole cycles in the clip and a wobble of their
  // loudness at a whole number of beats, so it loops without a seam; a thin hiss over it.
  auto c = Clip(0.5f);
  Noise n;
  float hiss = 0;
  for (size_t i = 0; i < c.samples.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    float wobble = 0.75f + 0.25f * std::sin(kTau * 14 * t);
    float s = std::sin(kTau * 1100 * t) + 0.5f * std::sin(kTau * 1650 * t + 0.4f);
    hiss += 0.5f * (n.Next() - hiss);
    c.samples[i] = wobble * s + 0.25f * (n.Next() - hiss);
  }
  Normalise(c, 0.5f);
  return c;
}

}  // namespace

std::vector<std::string> ClipNames() {
  return {kClickClip, kNosClip, kEngineClip, kCountdownClip, kCountdownGoClip, kThudClip, kSquealClip};
}

engine::SoundClip MakeClip(const std::string& name) {
  if (name == kClickClip) return Click();
  if (name == kNosClip) return Nos();
  if (name == kEngineClip) return Engine();
  if (name == kCountdownClip) return Beep(880, 0.22f);
  if (name == kCountdownGoClip) return Beep(1320, 0.6f);
  if (name == kThudClip) return Thud();
  if (name == kSquealClip) return Squeal();
  return {};
}

void RegisterClips(engine::Resources& resources) {
  for (const std::string& name : ClipNames())
    resources.RegisterClip(kClipFolder + name, [name] { return MakeClip(name); });
}

}  // namespace content
