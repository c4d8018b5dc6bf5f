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
  // Streams render a block at a time into a buffer of this many samples (plus the one carried over).
  constexpr size_t kStreamBlock = 256;
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Voice> next;
  next.reserve(loops.size());
  for (const LoopState& s : loops) {
    if (s.stream ? s.stream->sampleRate() <= 0 : !s.clip || s.clip->samples.empty() || s.clip->sampleRate <= 0)
      continue;
    Voice v;
    auto old = std::find_if(loops_.begin(), loops_.end(), [&](const Voice& o) {
      return o.key == s.key && (s.stream ? o.stream == s.stream : !o.stream && o.clip == s.clip);
    });
    if (old != loops_.end()) {
      v = std::move(*old);
    } else if (s.stream) {
      // A stream's place is the stream's own: a new voice starts from where it stands.
      v.streamed.reserve(kStreamBlock + 1);
      v.streamed.push_back(0);
    }
    v.key = s.key;
    v.clip = s.stream ? nullptr : s.clip;
    v.stream = s.stream;
    v.music = s.music;
    v.volume = Clamp(s.volume, 0, 4);
    v.pitch = std::isfinite(s.pitch) ? Clamp(s.pitch, 0.05f, 8) : 1;
    next.push_back(std::move(v));
  }
  // The cap keeps the loudest loops; music is never what gives way.
  const auto cap = static_cast<size_t>(std::max(settings_.maxLoops, 0));
  auto effects = std::stable_partition(next.begin(), next.end(), [](const Voice& v) { return v.music; });
  if (static_cast<size_t>(next.end() - effects) > cap) {
    std::stable_sort(effects, next.end(), [](const Voice& a, const Voice& b) { return a.volume > b.volume; });
    next.erase(effects + static_cast<std::ptrdiff_t>(cap), next.end());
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

float Mixer::duckGain() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return duckGain_;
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
  // The one-shots alone are in `out` now: their level sets how far the music gives way this block (by
  // their RMS, so a click's short spike dips it a little and the lights' beeps a lot). It drops within the
  // block and recovers over duckReleaseSeconds.
  double effectsPower = 0;
  for (int f = 0; f < frames; ++f) effectsPower += static_cast<double>(out[f * 2]) * out[f * 2];
  const float effectsLevel = static_cast<float>(std::sqrt(effectsPower / frames));
  const float depth = Clamp(settings_.duckDepth, 0, 1);
  const float duckTarget = std::isfinite(effectsLevel)
                               ? 1 - depth * Clamp(effectsLevel / std::max(settings_.duckFullLevel, 1e-3f), 0, 1)
                               : duckGain_;
  const float blockSeconds = static_cast<float>(frames / rate);
  const float duckFrom = duckGain_;
  const float duckTo =
      duckTarget < duckFrom
          ? duckTarget
          : duckFrom +
                (duckTarget - duckFrom) * (1 - std::exp(-blockSeconds / std::max(settings_.duckReleaseSeconds, 1e-3f)));
  duckGain_ = duckTo;
  std::erase_if(loops_,
                [&](Voice& v) { return !MixLoop(v, out, frames, v.music ? duckFrom : 1, v.music ? duckTo : 1); });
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
    g = target < g ? target : g + (target - g) * release;
    l = Clamp(l * g, -ceiling, ceiling);
    r = Clamp(r * g, -ceiling, ceiling);
  }
  limiterGain_ = g;
}

bool Mixer::MixLoop(Voice& v, float* out, int frames, float busFrom, float busTo) {
  const double rate = settings_.outputRate;
  const float g0 = v.gain * busFrom, g1 = v.volume * busTo;
  v.gain = v.volume;
  if (!v.stream) {
    const SoundClip& c = *v.clip;
    double step = c.sampleRate / rate * v.pitch;
    double len = static_cast<double>(c.samples.size());
    for (int f = 0; f < frames; ++f) {
      float g = g0 + (g1 - g0) * (static_cast<float>(f + 1) / frames);
      float s = Sample(c, v.position, true) * g;
      out[f * 2] += s;
      out[f * 2 + 1] += s;
      v.position += step;
      if (v.position >= len) v.position = std::fmod(v.position, len);
    }
    return true;
  }
  // `streamed` holds the last sample of the block before and the current block; `position` is within it.
  std::vector<float>& buf = v.streamed;
  const size_t block = std::max<size_t>(buf.capacity(), 2) - 1;
  const double step = v.stream->sampleRate() / rate;
  for (int f = 0; f < frames; ++f) {
    auto i = static_cast<size_t>(v.position);
    if (i + 1 >= buf.size()) {
      if (v.streamEnded) return false;
      float last = buf.back();
      v.position -= static_cast<double>(buf.size() - 1);
      buf.assign(1, last);
      buf.resize(block + 1, 0.0f);
      int got = v.stream->Render(buf.data() + 1, static_cast<int>(block));
      if (got < static_cast<int>(block)) {
        v.streamEnded = true;
        buf.resize(static_cast<size_t>(std::max(got, 0)) + 2, 0.0f);  // ends on a zero
      }
      i = static_cast<size_t>(v.position);
      if (i + 1 >= buf.size()) return false;
    }
    float t = static_cast<float>(v.position - static_cast<double>(i));
    float g = g0 + (g1 - g0) * (static_cast<float>(f + 1) / frames);
    float s = (buf[i] + (buf[i + 1] - buf[i]) * t) * g;
    out[f * 2] += s;
    out[f * 2 + 1] += s;
    v.position += step;
  }
  return true;
}

}  // namespace engine
