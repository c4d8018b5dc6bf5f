// A purchasing service that never leaves the machine: it connects after a short delay, sells the products
// it is given, and settles each purchase by an outcome a test scripted or by an in-game confirm dialog.
// No money changes hands.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/services/purchasing.h"

namespace engine::services {

struct LocalStoreProduct {
  std::string id;
  std::string title;
  std::string localizedPrice;
};

struct LocalStoreSettings {
  /// Seconds of real time between Initialize and the answer.
  float initializeDelaySeconds = 0.5f;
  /// What the store sells. Empty: every registered product, titled by its id.
  std::vector<LocalStoreProduct> catalogue;
  /// When set, initialisation answers with this failure.
  std::optional<InitializationFailureReason> failInitialization;
  std::string platformName = "LinuxPlayer";
  bool applePlatform = false;
  /// Purchases without a scripted outcome ask the player in a dialog; off: they wait for Resolve.
  bool confirmInDialog = true;
  /// Prefix of the transaction ids; empty: one made from the wall clock, so ids differ between runs.
  std::string transactionPrefix;
};

enum class PurchaseOutcome { Complete, Cancelled, Failed };

class LocalStore : public PurchasingService {
 public:
  /// The purchase dialog's root and its window's buttons, which tests and tools look for.
  static constexpr const char* kDialogName = "Store Purchase Dialog";
  static constexpr const char* kBuyButtonName = "Buy";
  static constexpr const char* kCancelButtonName = "Cancel";

  LocalStore(Engine& engine, LocalStoreSettings settings = {});
  ~LocalStore() override;

  void Initialize(StoreListener& listener, const ConfigurationBuilder& configuration,
                  std::weak_ptr<Liveness> listenerAlive) override;
  std::string platformName() const override { return settings_.platformName; }
  bool isApplePlatform() const override { return settings_.applePlatform; }

  // ---- controls for tests and developers ----
  /// The outcome of the next purchase that starts (queued, oldest first).
  void ScriptOutcome(PurchaseOutcome outcome) { scripted_.push_back(outcome); }
  /// Settles the purchase that waits for the player (the dialog's buttons call this).
  void Resolve(PurchaseOutcome outcome);
  bool awaitingPlayer() const { return awaiting_.has_value(); }
  /// Delivers a completed purchase again, as a store does after a crash or a restore.
  void Redeliver(const std::string& productId, const std::string& transactionId);
  /// Transactions completed so far, in order.
  const std::vector<std::pair<std::string, std::string>>& completed() const { return completed_; }
  int initializeCalls() const { return initializeCalls_; }
  bool connected() const { return controller_ != nullptr; }
  /// The confirm dialog's root while it is on screen.
  Object* dialog() const { return dialog_.Get(); }

 private:
  class Controller;
  class Extensions;
  friend class Controller;
  friend class Extensions;

  void Frame();
  void Deliver(std::function<void(StoreListener&)> call);
  void StartPurchase(const Product& product);
  void Settle(const std::string& productId, PurchaseOutcome outcome);
  void DeliverCompleted(const std::string& productId, const std::string& transactionId);
  void OpenDialog(const Product& product);
  void CloseDialog();

  Engine& engine_;
  LocalStoreSettings settings_;
  std::shared_ptr<Liveness> alive_ = std::make_shared<Liveness>();
  int initializeCalls_ = 0;
  int transactions_ = 0;
  StoreListener* listener_ = nullptr;
  std::weak_ptr<Liveness> listenerAlive_;
  std::optional<double> initializeDue_;
  ConfigurationBuilder configuration_;
  std::shared_ptr<Controller> controller_;
  std::shared_ptr<Extensions> extensions_;
  std::deque<PurchaseOutcome> scripted_;
  std::optional<std::string> awaiting_;  // product id waiting for the player
  Weak<Object> dialog_;
  bool dialogOpened_ = false;
  std::vector<std::function<void(StoreListener&)>> deliveries_;
  std::vector<std::pair<std::string, std::string>> completed_;   // product id, transaction id
  std::vector<std::pair<std::string, std::string>> unfinished_;  // answered Pending
};

}  // namespace engine::services
