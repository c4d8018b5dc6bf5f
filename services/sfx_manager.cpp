/*
 * Finds a clip by name in listOfSounds and plays it on an audio source that PlaySound adds to the
 * object on first need.
 */
#include "services/sfx_manager.h"

namespace kalo {

engine::Weak<SFXManager> SFXManager::instance;

void SFXManager::OnCreate() { engine::KeepSingleton(*this, instance); }

void SFXManager::PlaySound(const std::string& name) {
  const Clip* found = nullptr;
  for (const Clip& c : listOfSounds)
    if (c.name == name) {
      found = &c;
      break;
    }
  if (!found) {
    engine().log().Error("Sound clip by the name " + name + " not found in the list");
    return;
  }
  engine::AudioSource* source = object().GetComponent<engine::AudioSource>();
  if (!source) source = &object().AddComponent<engine::AudioSource>();
  source->PlayOneShot(found->path, 1);
}

void SFXManager::StopSound() {
  // Before the first sound there may be no source, and then there is nothing to stop.
  if (auto* source = object().GetComponent<engine::AudioSource>()) source->Stop();
}

}  // namespace kalo
