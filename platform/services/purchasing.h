// In-app purchasing: products registered by id and type, a store connection answered through a listener,
// purchases started on the store controller and answered later, restore on Apple platforms.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/handle.h"

namespace engine::services {

enum class ProductType { Consumable, NonConsumable, Subscription };

struct ProductDefinition {
  std::string id;
  ProductType type = ProductType::Consumable;
};

/// What a game asks the store to sell: the products by id and type.
class ConfigurationBuilder {
 public:
  ConfigurationBuilder& AddProduct(std::string id, ProductType type) {
    products.push_back({std::move(id), type});
    return *this;
  }
  std::vector<ProductDefinition> products;
};

/// One product as the store knows it after initialisation.
struct Product {
  ProductDefinition definition;
  std::string storeSpecificId;
  bool availableToPurchase = false;
  std::string title;
  std::string localizedPrice;
  /// Id of the purchase that is being delivered; empty when none.
  std::string transactionID;
};

class ProductCollection {
 public:
  /// The product registered under this id, or null.
  const Product* WithID(std::string_view id) const {
    for (auto& p : all)
      if (p.definition.id == id) return &p;
    return nullptr;
  }
  std::vector<Product> all;
};

class StoreController {
 public:
  virtual ~StoreController() = default;
  virtual const ProductCollection& products() const = 0;
  /// Starts a purchase; the answer comes later through the listener.
  virtual void InitiatePurchase(const Product& product) = 0;
};

/// The Apple store's extension: replays earlier purchases through the listener.
class AppleExtensions {
 public:
  virtual ~AppleExtensions() = default;
  /// The callback gets whether the restore ran; each restored purchase arrives as a completed purchase.
  virtual void RestoreTransactions(std::function<void(bool)> callback) = 0;
};

class ExtensionProvider {
 public:
  virtual ~ExtensionProvider() = default;
  /// Null on stores that are not Apple's.
  virtual AppleExtensions* GetAppleExtensions() = 0;
};

enum class InitializationFailureReason { PurchasingUnavailable, NoProductsAvailable, AppNotKnown };
enum class PurchaseFailureReason {
  PurchasingUnavailable,
  ExistingPurchasePending,
  ProductUnavailable,
  SignatureInvalid,
  UserCancelled,
  PaymentDeclined,
  DuplicateTransaction,
  Unknown
};
const char* ReasonName(InitializationFailureReason reason);
const char* ReasonName(PurchaseFailureReason reason);

struct PurchaseEventArgs {
  const Product& purchasedProduct;
};

/// Complete: the store finishes the transaction now. Pending: the store delivers it again later.
enum class PurchaseProcessingResult { Complete, Pending };

/// The game's side of the store: every answer arrives here, on the main thread.
class StoreListener {
 public:
  virtual ~StoreListener() = default;
  virtual void OnInitializeFailed(InitializationFailureReason reason) = 0;
  virtual PurchaseProcessingResult ProcessPurchase(const PurchaseEventArgs& args) = 0;
  virtual void OnPurchaseFailed(const Product& product, PurchaseFailureReason reason) = 0;
  /// The controller and extensions live as long as the service; hold them weakly.
  virtual void OnInitialized(std::shared_ptr<StoreController> controller,
                             std::shared_ptr<ExtensionProvider> extensions) = 0;
};

/// The purchasing service of the platform, installed as an engine service.
class PurchasingService {
 public:
  virtual ~PurchasingService() = default;
  /// Connects to the store; answers later through the listener while `listenerAlive` is alive.
  virtual void Initialize(StoreListener& listener, const ConfigurationBuilder& configuration,
                          std::weak_ptr<Liveness> listenerAlive) = 0;
  /// The platform as the engine names it ("Android", "IPhonePlayer", "OSXPlayer", "LinuxPlayer"...).
  virtual std::string platformName() const = 0;
  /// True on an iPhone or a macOS desktop player, where restoring purchases is supported.
  virtual bool isApplePlatform() const = 0;
};

}  // namespace engine::services
