// A small software mixer: overlapping one-shots and pitched loops of mono clips into stereo float
// frames, with a global pause, a cap on voices and a limiter that keeps the sum within [-1, 1]. The
// game's thread feeds it; the audio device's thread pulls from it.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/engine/audio.h"

namespace engine {

struct LoopState {
  const void* key = nullptr;  ///< the playing source; keeps the loop's place from frame to frame
  std::shared_ptr<const SoundClip> clip;
  float volume = 1;  ///< 0..1
  float pitch = 1;   ///< playback-rate factor
};

struct MixerSettings {
  int outputRate = 44100;  ///< frames per second
  int maxOneShots = 32;    ///< past this the quietest one-shot (the oldest of equals) gives way
  int maxLoops = 8;        ///< past this only the loudest loops sound
  float masterVolume = 0.8f;
  float ceiling = 0.98f;         ///< the limiter holds every output sample within +-ceiling
  float releaseSeconds = 0.25f;  ///< how fast the limiter's gain recovers once the sum drops
};

class Mixer {
 public:
  explicit Mixer(MixerSettings settings = {});

  void SetOutputRate(int framesPerSecond);
  /// Starts a one-shot; nothing happens while paused (a paused game is silent, not queued). `source` names
  /// who plays it, for StopOneShots.
  void Play(std::shared_ptr<const SoundClip> clip, float volume, float pitch, const void* source = nullptr);
  /// Cuts every one-shot that `source` started.
  void StopOneShots(const void* source);
  /// The loops that sound from now on; loops missing from the list stop, new ones start at their beginning.
  void SetLoops(const std::vector<LoopState>& loops);
  /// A paused mixer outputs silence and holds every voice where it is.
  void SetPaused(bool paused);
  bool paused() const;

  /// Fills `frames` interleaved stereo frames (the audio thread calls this).
  void Mix(float* stereo, int frames);

  int oneShotCount() const;
  int loopCount() const;
  /// The limiter's gain now: 1 when the sum fits, lower while it holds a loud sum down.
  float limiterGain() const;

 private:
  struct Voice {
    std::shared_ptr<const SoundClip> clip;
    double position = 0;  ///< in the clip's samples
    float volume = 1, pitch = 1;
    float gain = 0;  ///< volume reached so far (loops glide to avoid clicks)
    const void* key = nullptr;
  };
  static float Sample(const SoundClip& clip, double position, bool wrap);

  mutable std::mutex mutex_;
  MixerSettings settings_;
  std::vector<Voice> oneShots_;
  std::vector<Voice> loops_;
  bool paused_ = false;
  float limiterGain_ = 1;
};

}  // namespace engine
