#include "services/ui_shop.h"

#include "data/game.h"
#include "services/in_app_manager.h"

namespace kalo {

void UI_Shop::BuyPackage(int pack) {
  if (pack >= 0 && pack < kCoinPackageCount) {
    if (InAppManager* iap = InAppManager::instance.Get())
      iap->BuyConsumable(kCoinPackages[pack].coins);
    else
      engine().log().Error("UI_Shop: no InAppManager to buy with");
  }
  // The purchase has only started; the coins arrive when the store completes it, and the purse announces
  // them then.
  if (GAME* game = GAME::instance.Get()) game->SaveUser();
}

}  // namespace kalo
