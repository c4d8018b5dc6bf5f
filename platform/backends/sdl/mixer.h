// A small software mixer: overlapping one-shots and pitched loops of mono clips into stereo float
// frames, with a global pause. The game's thread feeds it; the audio device's thread pulls from it.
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
  int maxOneShots = 32;    ///< the oldest one-shot stops when more start
  float masterVolume = 0.8f;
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
};

}  // namespace engine
