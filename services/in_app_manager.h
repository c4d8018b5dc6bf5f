// InAppManager: connects to the purchasing service once per run, registers the coin packages (kCoinPackages),
// starts purchases and receives the store's answers; a completed coin purchase credits its coins once.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "data/coin_packages.h"
#include "platform/engine/engine.h"
#include "platform/services/purchasing.h"

namespace kalo {

class InAppManager : public engine::Component, public engine::services::StoreListener {
 public:
  /// `purchasing` is the platform's store; null where it has none (nothing can be bought then).
  explicit InAppManager(engine::services::PurchasingService* purchasing) : purchasing_(purchasing) {}

  // Shared by every instance; empty until the store is connected (and again once the store is gone).
  static std::weak_ptr<engine::services::StoreController> m_StoreController;
  static std::weak_ptr<engine::services::ExtensionProvider> m_StoreExtensionProvider;
  static inline const std::string kProductIDConsumable_15000_Coins = kCoinPackages[0].productId;
  static inline const std::string kProductIDConsumable_45000_Coins = kCoinPackages[1].productId;
  static inline const std::string kProductIDConsumable_95000_Coins = kCoinPackages[2].productId;
  static inline const std::string kProductIDNonConsumable = "nonconsumable";
  static inline const std::string kProductIDSubscription = "subscription";
  static inline std::string kProductNameAppleSubscription = "com.kalo.racing.subscription";
  static inline std::string kProductNameGooglePlaySubscription = "com.kalo.racing.subscription";
  static engine::Weak<InAppManager> instance;

  void InitializePurchasing();
  bool IsInitialized() const;
  void BuyConsumable(int coins);
  void BuyNonConsumable();
  void BuySubscription();
  void BuyProductID(const std::string& productId);
  void RestorePurchases();

  // The store's answers.
  void OnInitializeFailed(engine::services::InitializationFailureReason reason) override;
  engine::services::PurchaseProcessingResult ProcessPurchase(const engine::services::PurchaseEventArgs& args) override;
  void OnPurchaseFailed(const engine::services::Product& product,
                        engine::services::PurchaseFailureReason reason) override;
  void OnInitialized(std::shared_ptr<engine::services::StoreController> controller,
                     std::shared_ptr<engine::services::ExtensionProvider> extensions) override;

  /// The coins of a coin package's product id; 0 for any other id.
  static int CoinsOfProduct(std::string_view productId);
  /// Longest transaction id a credit is made for (the stores' ids are a few dozen characters).
  static constexpr size_t kMaxTransactionIdBytes = 256;

 protected:
  void OnCreate() override;
  void OnStart() override;

 private:
  engine::services::PurchaseProcessingResult CreditCoins(const std::string& transactionId, int coins);
  engine::services::PurchasingService* purchasing_;
};

}  // namespace kalo
