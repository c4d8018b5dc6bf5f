// UI_Shop: the coin shop panel; its three package buttons start real-money purchases.
#pragma once

#include "platform/engine/engine.h"

namespace kalo {

class UI_Shop : public engine::Component {
 public:
  /// Package 0, 1 or 2: 15000, 45000 or 95000 coins.
  void BuyPackage(int pack);
};

}  // namespace kalo
