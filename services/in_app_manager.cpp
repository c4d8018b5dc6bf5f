/*
 * Connects the game to the platform's store, starts purchases and turns a completed coin purchase
 * into coins. InitializePurchasing() hands this object to the service as listener, and the answer
 * fills two static weak pointers; until both are alive, a buy or restore request ends in a log
 * line. A started purchase comes back separately through ProcessPurchase(), whose return value
 * tells the store to close the purchase or to deliver it again. The coins and a marker under the
 * transaction id go into the settings as one batch, which is how a repeated delivery is
 * recognised.
 */
#include "services/in_app_manager.h"

#include "data/game.h"

namespace kalo {

namespace svc = engine::services;

// Neither pointer keeps its object alive, so an expired pointer doubles as the "not connected"
// state. Code that uses one must lock it first and cope with null.
std::weak_ptr<svc::StoreController> InAppManager::m_StoreController;
std::weak_ptr<svc::ExtensionProvider> InAppManager::m_StoreExtensionProvider;
engine::Weak<InAppManager> InAppManager::instance;

int InAppManager::CoinsOfProduct(std::string_view productId) {
  const CoinPackage* package = CoinPackageOfProduct(productId);
  return package ? package->coins : 0;
}

void InAppManager::OnCreate() { engine::KeepSingleton(*this, instance); }

// The controller is static, so a later instance that starts while the connection is alive does not
// connect again.
void InAppManager::OnStart() {
  if (m_StoreController.expired()) InitializePurchasing();
}

bool InAppManager::IsInitialized() const { return !m_StoreController.expired() && !m_StoreExtensionProvider.expired(); }

void InAppManager::InitializePurchasing() {
  if (IsInitialized()) return;
  svc::PurchasingService* service = purchasing_;
  // Without a service the two pointers stay empty, so later buy requests end at the "Not
  // initialized" line in BuyProductID().
  if (!service) {
    engine().log().Error("InitializePurchasing: no purchasing service on this platform");
    return;
  }
  // Register every coin package, then connect.
  svc::ConfigurationBuilder builder;
  for (auto& package : kCoinPackages) builder.AddProduct(package.productId, svc::ProductType::Consumable);
  // The products go into the builder before this call because the service receives the builder as
  // it stands here. The outcome arrives in OnInitialized() or OnInitializeFailed().
  service->Initialize(*this, builder, liveness());
}

void InAppManager::OnInitialized(std::shared_ptr<svc::StoreController> controller,
                                 std::shared_ptr<svc::ExtensionProvider> extensions) {
  engine().log().Info("OnInitialized: PASS");
  m_StoreController = controller;
  m_StoreExtensionProvider = extensions;
}

// The pointers are left as they were, so after a failed first connection IsInitialized() still
// answers false and InitializePurchasing() can be called again.
void InAppManager::OnInitializeFailed(svc::InitializationFailureReason reason) {
  engine().log().Info(std::string("OnInitializeFailed InitializationFailureReason:") + svc::ReasonName(reason));
}

// The coin amount is the key that finds the package, so it must equal a package's amount exactly;
// any other amount buys nothing and logs nothing.
void InAppManager::BuyConsumable(int coins) {
  if (const CoinPackage* package = CoinPackageOfCoins(coins)) BuyProductID(package->productId);
}

void InAppManager::BuyNonConsumable() { BuyProductID(kProductIDNonConsumable); }
void InAppManager::BuySubscription() { BuyProductID(kProductIDSubscription); }

void InAppManager::BuyProductID(const std::string& productId) {
  // Holding the locked pointer keeps the controller alive until InitiatePurchase() has been
  // called. IsInitialized() alone would not do that, as it only looks at the weak pointers for a
  // moment.
  auto controller = m_StoreController.lock();
  if (!IsInitialized() || !controller) {
    engine().log().Info("BuyProductID FAIL. Not initialized.");
    return;
  }
  const svc::Product* product = controller->products().WithID(productId);
  if (!product || !product->availableToPurchase) {
    engine().log().Info(
        "BuyProductID: FAIL. Not purchasing product, either is not found or is not available for purchase");
    return;
  }
  engine().log().Info("Purchasing product asychronously: '" + product->definition.id + "'");
  // This only starts the purchase. No coins move here; they are credited when the store calls
  // ProcessPurchase().
  controller->InitiatePurchase(*product);
}

svc::PurchaseProcessingResult InAppManager::ProcessPurchase(const svc::PurchaseEventArgs& args) {
  const std::string& id = args.purchasedProduct.definition.id;
  // This only picks the log line. An unrecognised id is worth 0 coins, so it falls through to
  // Complete like the two products without coins.
  bool known = CoinPackageOfProduct(id) || id == kProductIDNonConsumable || id == kProductIDSubscription;
  if (known)
    engine().log().Info("ProcessPurchase: PASS. Product: '" + id + "'");
  else
    engine().log().Info("ProcessPurchase: FAIL. Unrecognized product: '" + id + "'");
  // The player paid for a coin package: the coins go into the purse.
  if (int coins = CoinsOfProduct(id); coins > 0) return CreditCoins(args.purchasedProduct.transactionID, coins);
  return svc::PurchaseProcessingResult::Complete;
}

// The checks run before anything is changed: a profile must exist, the id must be usable and the
// marker must be absent. Each early return therefore leaves the purse as it was.
svc::PurchaseProcessingResult InAppManager::CreditCoins(const std::string& transactionId, int coins) {
  GAME* game = GAME::instance.Get();
  if (!game) {
    // Without a profile the coins would be lost: the store keeps the purchase and delivers it again.
    engine().log().Error("ProcessPurchase: no profile to credit; the purchase stays pending");
    return svc::PurchaseProcessingResult::Pending;
  }
  engine::SettingsStore& store = engine().settings();
  // The marker under the transaction's id is what keeps a re-delivered purchase from being paid twice, so a
  // credit without a usable id is never made: the store keeps the purchase pending (and refunds it in time).
  if (transactionId.empty() || transactionId.size() > kMaxTransactionIdBytes) {
    engine().log().Error(std::string("ProcessPurchase: the purchase has ") +
                         (transactionId.empty() ? "no transaction id" : "a transaction id too long to be one") +
                         "; no coins are credited and the purchase stays pending with the store");
    return svc::PurchaseProcessingResult::Pending;
  }
  // The store finishes a purchase only once its credit is on disk; until then it delivers it again (next
  // run), and the marker keeps this run from crediting it twice.
  auto settled = [&](bool saved) {
    if (saved) return svc::PurchaseProcessingResult::Complete;
    engine().log().Error("ProcessPurchase: the coins of transaction '" + transactionId +
                         "' cannot be saved; the purchase stays pending with the store");
    return svc::PurchaseProcessingResult::Pending;
  };
  if (Read(store, keys::kCreditedPurchase, transactionId) == 1) {
    engine().log().Info("ProcessPurchase: transaction '" + transactionId + "' was credited before");
    // The marker shows that the coins were added, not that they reached the disk. If the first
    // delivery failed to save, it answered Pending; the next one adds nothing and answers Complete
    // only if the store is saving by then.
    return settled(store.saving());
  }
  // The coins and the marker are one transaction: a re-delivered purchase is always recognised.
  engine::SettingsBatch credit(store);
  game->user.coins = GAME::AddCoins(game->user.coins, coins);
  // The profile and the marker must both be written between the batch's construction and Commit().
  // Coins saved without the marker could be paid twice, and a marker saved without the coins would
  // make the next delivery skip them.
  game->SaveUser();
  Write(store, keys::kCreditedPurchase, transactionId, 1);
  // A failed commit does not take the coins back out of game->user. The player keeps them for this
  // run, and only the answer to the store changes.
  bool saved = credit.Commit();
  engine().log().Info("ProcessPurchase: credited " + std::to_string(coins) + " coins");
  return settled(saved);
}

void InAppManager::OnPurchaseFailed(const svc::Product& product, svc::PurchaseFailureReason reason) {
  engine().log().Info("OnPurchaseFailed: FAIL. Product: '" + product.storeSpecificId +
                      "', PurchaseFailureReason: " + svc::ReasonName(reason));
}

void InAppManager::RestorePurchases() {
  auto extensions = m_StoreExtensionProvider.lock();
  if (!IsInitialized() || !extensions) {
    engine().log().Info("RestorePurchases FAIL. Not initialized.");
    return;
  }
  svc::PurchasingService* service = purchasing_;
  svc::AppleExtensions* apple = extensions->GetAppleExtensions();
  if (service && service->isApplePlatform() && apple) {
    engine().log().Info("RestorePurchases started ...");
    // The callback holds a weak handle because the store may answer after this object is gone; in
    // that case the result is dropped.
    engine::Weak<InAppManager> self(this);
    apple->RestoreTransactions([self](bool result) {
      if (InAppManager* m = self.Get())
        m->engine().log().Info(std::string("RestorePurchases continuing: ") + (result ? "True" : "False") +
                               ". If no further messages, no purchases available to restore.");
    });
    return;
  }
  // Reached when there is no service, when the platform is not Apple's or when the provider has no
  // Apple extensions.
  engine().log().Info("RestorePurchases FAIL. Not supported on this platform. Current = " +
                      (service ? service->platformName() : std::string("unknown")));
}

}  // namespace kalo
