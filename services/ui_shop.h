// UI_Shop: the coin shop panel; its three package buttons start real-money purchases.
#pragma once

#include "platform/engine/engine.h"

namespace kalo {

class UI_Shop : public engine::Component {
 public:
  /// Starts buying kCoinPackages[pack]; any other number buys nothing.
  void BuyPackage(int pack);
};

}  // namespace kalo
