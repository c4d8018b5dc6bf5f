/*
 * Queues a source's one-shots with the engine's Audio at the source's own volume, and withdraws
 * them when it stops.
 */
#include "platform/engine/audio.h"

#include "platform/engine/engine.h"

namespace engine {

void AudioSource::PlayOneShot(const std::string& clipPath, float volumeScale) {
  Audio& a = engine().audio();
  a.Record(clipPath);
  a.Play({clipPath, volume * volumeScale, pitch, this});
}

void AudioSource::Stop() {
  playing = false;
  engine().audio().StopOneShots(this);
}

}  // namespace engine
