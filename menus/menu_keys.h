// Escape in the menus: closes the open popup, or steps back as the back button does.
#pragma once

#include "platform/engine/engine.h"

namespace kalo {

class MenuKeys : public engine::Component {
 protected:
  void OnFrame() override;
};

}  // namespace kalo
