/*
 * Mixes mono clips into interleaved stereo float frames in software. The feeding thread adds
 * one-shots with Play and replaces the whole set of loops with SetLoops, while Mix moves each
 * voice through its clip, adds it to both channels and passes the sum through the limiter. Voices,
 * settings, the pause flag and the limiter's gain are shared between the threads, so the methods
 * that touch them hold mutex_ while they work.
 */
#include "platform/backends/sdl/mixer.h"

#include <algorithm>
#include <cmath>

namespace engine {

Mixer::Mixer(MixerSettings settings) : settings_(settings) {}

void Mixer::SetOutputRate(int rate) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (rate > 0) settings_.outputRate = rate;
}

void Mixer::Play(std::shared_ptr<const SoundClip> clip, float volume, float pitch, const void* source) {
  // Written as !(x > 0) so that NaN is refused along with zero and negative values.
  if (!clip || clip->samples.empty() || clip->sampleRate <= 0 || !(pitch > 0) || !(volume > 0)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (paused_) return;
  if (settings_.maxOneShots <= 0) return;
  if (static_cast<int>(oneShots_.size()) >= settings_.maxOneShots) {
    // The quietest voice gives way (the first, so the oldest, of equals); a newcomer quieter than all
    // of them is the one dropped.
    auto quietest = std::min_element(oneShots_.begin(), oneShots_.end(),
                                     [](const Voice& a, const Voice& b) { return a.volume < b.volume; });
    // A newcomer as loud as the quietest voice still takes its place, because the comparison is
    // strict.
    if (volume < quietest->volume) return;
    oneShots_.erase(quietest);
  }
  Voice v;
  v.clip = std::move(clip);
  v.volume = v.gain = std::min(volume, 4.0f);
  v.pitch = std::min(pitch, 8.0f);
  v.key = source;
  oneShots_.push_back(std::move(v));
}

// The match is on the pointer alone, so a null source cuts the one-shots that were started without
// one.
void Mixer::StopOneShots(const void* source) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(oneShots_, [&](const Voice& v) { return v.key == source; });
}

void Mixer::SetLoops(const std::vector<LoopState>& loops) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Voice> next;
  next.reserve(loops.size());
  for (const LoopState& s : loops) {
    if (!s.clip || s.clip->samples.empty() || s.clip->sampleRate <= 0) continue;
    Voice v;
    auto old =
        std::find_if(loops_.begin(), loops_.end(), [&](const Voice& o) { return o.key == s.key && o.clip == s.clip; });
    // The same key with the same clip keeps its position and gain. Any other entry begins at
    // position 0 with gain 0, and so fades in over the first Mix.
    if (old != loops_.end()) v = *old;
    v.key = s.key;
    v.clip = s.clip;
    v.volume = Clamp(s.volume, 0, 4);
    v.pitch = std::isfinite(s.pitch) ? Clamp(s.pitch, 0.05f, 8) : 1;
    next.push_back(std::move(v));
  }
  const auto cap = static_cast<size_t>(std::max(settings_.maxLoops, 0));
  if (next.size() > cap) {
    std::stable_sort(next.begin(), next.end(), [](const Voice& a, const Voice& b) { return a.volume > b.volume; });
    next.resize(cap);
  }
  loops_.swap(next);
}

void Mixer::SetPaused(bool paused) {
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = paused;
}

bool Mixer::paused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paused_;
}

int Mixer::oneShotCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(oneShots_.size());
}

int Mixer::loopCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(loops_.size());
}

float Mixer::limiterGain() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return limiterGain_;
}

// Reads between two samples by linear interpolation: position 2.25 gives three quarters of sample
// 2 and one quarter of sample 3. Past the last sample a loop blends toward its first one and a
// one-shot toward silence. The clip must not be empty, because of the modulo; Play and SetLoops
// refuse empty clips.
float Mixer::Sample(const SoundClip& clip, double pos, bool wrap) {
  const auto n = clip.samples.size();
  auto i = static_cast<size_t>(pos);
  float t = static_cast<float>(pos - static_cast<double>(i));
  float a = clip.samples[i % n];
  size_t j = i + 1;
  float b = j < n ? clip.samples[j] : (wrap ? clip.samples[0] : 0.0f);
  return a + (b - a) * t;
}

void Mixer::Mix(float* out, int frames) {
  std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
  std::lock_guard<std::mutex> lock(mutex_);
  if (paused_ || frames <= 0) return;
  const double rate = settings_.outputRate;
  for (Voice& v : oneShots_) {
    const SoundClip& c = *v.clip;
    // Clip samples per output frame: a 22050 Hz clip at an output rate of 44100 and pitch 1
    // advances by 0.5.
    double step = c.sampleRate / rate * v.pitch;
    double end = static_cast<double>(c.samples.size());
    for (int f = 0; f < frames && v.position < end; ++f, v.position += step) {
      float s = Sample(c, v.position, false) * v.volume;
      out[f * 2] += s;
      out[f * 2 + 1] += s;
    }
  }
  oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(),
                                 [](const Voice& v) { return v.position >= v.clip->samples.size(); }),
                  oneShots_.end());
  for (Voice& v : loops_) {
    const SoundClip& c = *v.clip;
    double step = c.sampleRate / rate * v.pitch;
    double len = static_cast<double>(c.samples.size());
    float g0 = v.gain, g1 = v.volume;
    for (int f = 0; f < frames; ++f) {
      // The ramp reaches the new volume exactly on the last frame, which is where the next
      // buffer's ramp starts.
      float g = g0 + (g1 - g0) * (static_cast<float>(f + 1) / frames);
      float s = Sample(c, v.position, true) * g;
      out[f * 2] += s;
      out[f * 2 + 1] += s;
      v.position += step;
      // A high pitch on a very short clip can step over more than one whole length, so the
      // remainder is taken rather than one length subtracted.
      if (v.position >= len) v.position = std::fmod(v.position, len);
    }
    v.gain = g1;
  }
  // A peak limiter: the gain drops at once to what keeps this frame within the ceiling and glides back
  // up afterwards, so a loud pile-up is turned down instead of clipped into a buzz.
  const float master = settings_.masterVolume;
  const float ceiling = Clamp(settings_.ceiling, 0.01f, 1);
  const float release = 1 - std::exp(-1.0f / (static_cast<float>(rate) * std::max(settings_.releaseSeconds, 0.001f)));
  float g = limiterGain_;
  for (int f = 0; f < frames; ++f) {
    float& l = out[f * 2];
    float& r = out[f * 2 + 1];
    l = std::isfinite(l) ? l * master : 0;
    r = std::isfinite(r) ? r * master : 0;
    float peak = std::max(std::fabs(l), std::fabs(r));
    float target = peak > ceiling ? ceiling / peak : 1;
    // With a ceiling of 0.98, a peak of 1.96 sets the gain to 0.5 within the same frame. Going up,
    // each frame closes a small share of the gap, about 63% of it after releaseSeconds.
    g = target < g ? target : g + (target - g) * release;
    l = Clamp(l * g, -ceiling, ceiling);
    r = Clamp(r * g, -ceiling, ceiling);
  }
  // Kept for the next buffer, so that a recovery carries on smoothly across the border between two
  // calls.
  limiterGain_ = g;
}

}  // namespace engine
