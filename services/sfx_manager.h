// SFXManager: the game's one player of short sound effects, by clip name, through its object's audio source.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace kalo {

class SFXManager : public engine::Component {
 public:
  /// A clip the designers attach: its asset name (what requests match) and its resource path.
  struct Clip {
    std::string name;
    std::string path;
  };

  static engine::Weak<SFXManager> instance;
  std::vector<Clip> listOfSounds;

  /// Plays the first clip named exactly `name` once, over anything still sounding.
  void PlaySound(const std::string& name);
  /// Stops what the player's audio source plays, the one-shots still sounding included.
  void StopSound();

 protected:
  void OnCreate() override;
};

}  // namespace kalo
