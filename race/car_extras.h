// CarExtras: a car's own nitro, fired with the N key: a charge that refills slowly, a gauge, and a push
// of the car's body while it burns.
#pragma once

#include "platform/engine/engine.h"

namespace kalo {

class CarExtras : public engine::Component {
 public:
  engine::Weak<engine::Object> nos;
  engine::Weak<engine::Image> nosSprite;
  bool isNosStarted = false;
  float nosAmount = 0;

  void startNos();
  void nosFunc();

 protected:
  void OnFrame() override;
};

}  // namespace kalo
