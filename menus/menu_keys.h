// The back key in the menus (Escape on a desktop, Back on a phone) closes the topmost thing first: a dialog,
// then a popup, then the panel, by pressing its cancel button as a finger would.
#pragma once

#include "platform/engine/engine.h"

namespace kalo {

class MenuKeys : public engine::Component {
 protected:
  void OnFrame() override;
};

}  // namespace kalo
