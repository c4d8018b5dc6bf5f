// The coin packages sold for real money, in the shop's order: the one list that the shop's buttons, the
// purchase code and the local stand-in store all read.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

namespace kalo {

struct CoinPackage {
  const char* productId;   ///< the store's product id
  int32_t coins;           ///< what a completed purchase credits
  const char* title;       ///< the product's name in a store listing
  const char* localPrice;  ///< what the local stand-in store asks (a real store sets its own prices)
};

inline constexpr CoinPackage kCoinPackages[] = {
    {"iap_15000_coins", 15000, "15,000 Coins", "0.99"},
    {"iap_45000_coins", 45000, "45,000 Coins", "2.49"},
    {"iap_95000_coins", 95000, "95,000 Coins", "4.49"},
};
inline constexpr int kCoinPackageCount = static_cast<int>(std::size(kCoinPackages));

/// The package of a product id, or null for any other id.
inline const CoinPackage* CoinPackageOfProduct(std::string_view productId) {
  for (auto& p : kCoinPackages)
    if (productId == p.productId) return &p;
  return nullptr;
}

/// The package of a coin amount, or null when no package holds that amount.
inline const CoinPackage* CoinPackageOfCoins(int32_t coins) {
  for (auto& p : kCoinPackages)
    if (coins == p.coins) return &p;
  return nullptr;
}

}  // namespace kalo
