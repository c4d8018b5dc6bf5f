// The audio model: clips by name, sources that play one-shots or loops, and a global pause.
// A backend's mixer drains the one-shots and reads the loops; headless runs just drop them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace engine {

/// Mono samples in -1..1.
struct SoundClip {
  int sampleRate = 22050;
  std::vector<float> samples;
  float Seconds() const { return sampleRate > 0 ? static_cast<float>(samples.size()) / sampleRate : 0; }
};

/// Sound made while it plays (music from notes): the mixer pulls it a block at a time on the audio thread, so a
/// long piece costs neither start-up time nor the memory of its samples. Once handed to a source, only the
/// mixer calls Render; one stream plays on one source.
class SoundStream {
 public:
  virtual ~SoundStream() = default;
  virtual int sampleRate() const = 0;
  /// Writes up to `count` mono samples in -1..1 and returns how many it wrote: fewer only once a piece that
  /// does not loop has ended.
  virtual int Render(float* out, int count) = 0;
};

struct OneShot {
  std::string clip;
  float volume = 1;
  float pitch = 1;
  const void* source = nullptr;  ///< the AudioSource that plays it (what a stop names)
};

/// Plays clips for the object it sits on. A looping clip sounds while `playing` is set.
class AudioSource : public Component {
 public:
  std::string clip;  ///< resource path of the looping clip
  float volume = 1;  ///< 0..1
  float pitch = 1;   ///< playback-rate factor
  bool loop = false;
  bool playing = false;
  /// When set, the source plays this instead of `clip` while `playing`; it loops or ends by itself.
  std::shared_ptr<SoundStream> stream;
  /// Music gives way to the effects: the mixer turns it down while one-shots sound.
  bool music = false;

  void PlayOneShot(const std::string& clipPath, float volumeScale = 1);
  /// Stops everything this source plays: its loop and every one-shot it started that still sounds.
  void Stop();
};

class Audio {
 public:
  /// When set, all of the game's audio output is paused.
  bool paused = false;
  /// Set by the backend when sound cannot reach the player anyway (no device, window unfocused).
  bool muted = false;
  /// Set by the backend while the platform will not start the sound although the player asked for it (a
  /// browser that refused to start it after a tap): the sound switch then shows off rather than pretend.
  bool blocked = false;

  void Play(OneShot shot) { pending_.push_back(std::move(shot)); }
  /// One-shots requested since the last drain, oldest first.
  std::vector<OneShot> Drain() {
    std::vector<OneShot> out;
    out.swap(pending_);
    return out;
  }
  /// Stops the one-shots of a source: those not started yet are dropped, those sounding are cut by the
  /// backend (which drains the stops with DrainStops).
  void StopOneShots(const void* source) {
    std::erase_if(pending_, [&](const OneShot& s) { return s.source == source; });
    if (stops_.size() >= 64) stops_.erase(stops_.begin());
    stops_.push_back(source);
  }
  /// Sources whose one-shots were stopped since the last drain, oldest first.
  std::vector<const void*> DrainStops() {
    std::vector<const void*> out;
    out.swap(stops_);
    return out;
  }
  /// Drops what a drain would return, for a backend with nothing to play it on (keeps the lists' memory).
  void Discard() {
    pending_.clear();
    stops_.clear();
  }
  /// Every one-shot ever requested (for tests and the headless log); capped.
  const std::vector<std::string>& history() const { return history_; }
  void Record(const std::string& clip) {
    if (history_.size() < 4096) history_.push_back(clip);
  }

 private:
  std::vector<OneShot> pending_;
  std::vector<const void*> stops_;
  std::vector<std::string> history_;
};

}  // namespace engine
