// RaceLoader: stands in each track scene and brings in the race contents when the scene starts.
#pragma once

#include "platform/engine/engine.h"

namespace kalo {

class RaceLoader : public engine::Component {
 public:
  static constexpr const char* kRaceTemplate = "Misc/Race";

 protected:
  void OnCreate() override;
};

}  // namespace kalo
