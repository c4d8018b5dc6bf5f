// UI_MainPanel: the first menu panel; shows the player's current car in the showroom under the moving camera.
#pragma once

#include "menus/gi_garage.h"
#include "platform/engine/engine.h"

namespace kalo {

class UI_MainPanel : public engine::Component {
 public:
  engine::Weak<GI_Garage> GIGarage;

 protected:
  void OnEnable() override;
};

}  // namespace kalo
