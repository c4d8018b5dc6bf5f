// A small software mixer: overlapping one-shots, pitched loops of mono clips and streams (music made as it
// plays) into stereo float frames, with a global pause, a cap on voices, music ducked under the one-shots
// and a limiter that keeps the sum within [-1, 1]. The game's thread feeds it; the audio device's thread
// pulls from it.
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
  /// Played instead of `clip` when set (its pitch is its own).
  std::shared_ptr<SoundStream> stream;
  /// On the music bus: ducked under the one-shots, and never dropped by the cap on loops.
  bool music = false;
};

struct MixerSettings {
  int outputRate = 44100;  ///< frames per second
  int maxOneShots = 32;    ///< past this the quietest one-shot (the oldest of equals) gives way
  int maxLoops = 8;        ///< past this only the loudest loops sound
  float masterVolume = 0.8f;
  float ceiling = 0.98f;            ///< the limiter holds every output sample within +-ceiling
  float releaseSeconds = 0.25f;     ///< how fast the limiter's gain recovers once the sum drops
  float duckDepth = 0.55f;          ///< share of the music's level taken away while one-shots are loud
  float duckFullLevel = 0.35f;      ///< one-shots' RMS level at which the music is ducked by the whole depth
  float duckReleaseSeconds = 0.5f;  ///< how fast the music comes back once they have died away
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
  /// The music bus's gain now: 1, lower while one-shots duck it.
  float duckGain() const;

 private:
  struct Voice {
    std::shared_ptr<const SoundClip> clip;
    double position = 0;  ///< in the clip's samples
    float volume = 1, pitch = 1;
    float gain = 0;  ///< volume reached so far (loops glide to avoid clicks)
    const void* key = nullptr;
    std::shared_ptr<SoundStream> stream;
    std::vector<float> streamed;  ///< the stream's latest samples; `position` counts within them
    bool streamEnded = false;
    bool music = false;
  };
  static float Sample(const SoundClip& clip, double position, bool wrap);
  /// Adds a loop's or stream's block to `out`; false once a stream has played out.
  bool MixLoop(Voice& v, float* out, int frames, float busFrom, float busTo);

  mutable std::mutex mutex_;
  MixerSettings settings_;
  std::vector<Voice> oneShots_;
  std::vector<Voice> loops_;
  bool paused_ = false;
  float limiterGain_ = 1;
  float duckGain_ = 1;
};

}  // namespace engine
