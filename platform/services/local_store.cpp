/*
 * Simulates a purchasing service on the engine's frame callback: requests queue closures, and
 * Frame() later runs them on the listener, so no listener method runs inside Initialize or
 * InitiatePurchase. Frame() connects once the delay has passed, building the product list. A
 * purchase goes from StartPurchase to Resolve, reached through a script, a dialog button or an
 * outside call, and then to Settle, which queues the result. One purchase at a time waits in
 * awaiting_. Those the listener answers as Pending are delivered again at the next connection.
 */
#include "platform/services/local_store.h"

#include <chrono>

#include "platform/engine/widgets.h"
#include "platform/services/overlay_window.h"

namespace engine::services {

// There is no default case, so a compiler can warn about an enumerator left out; the final return
// covers values outside the enum.
const char* ReasonName(InitializationFailureReason reason) {
  switch (reason) {
    case InitializationFailureReason::PurchasingUnavailable:
      return "PurchasingUnavailable";
    case InitializationFailureReason::NoProductsAvailable:
      return "NoProductsAvailable";
    case InitializationFailureReason::AppNotKnown:
      return "AppNotKnown";
  }
  return "Unknown";
}

const char* ReasonName(PurchaseFailureReason reason) {
  switch (reason) {
    case PurchaseFailureReason::PurchasingUnavailable:
      return "PurchasingUnavailable";
    case PurchaseFailureReason::ExistingPurchasePending:
      return "ExistingPurchasePending";
    case PurchaseFailureReason::ProductUnavailable:
      return "ProductUnavailable";
    case PurchaseFailureReason::SignatureInvalid:
      return "SignatureInvalid";
    case PurchaseFailureReason::UserCancelled:
      return "UserCancelled";
    case PurchaseFailureReason::PaymentDeclined:
      return "PaymentDeclined";
    case PurchaseFailureReason::DuplicateTransaction:
      return "DuplicateTransaction";
    case PurchaseFailureReason::Unknown:
      return "Unknown";
  }
  return "Unknown";
}

// Refers to the store without owning it: a listener may keep the shared pointer, but purchases
// through it need the store alive.
class LocalStore::Controller : public StoreController {
 public:
  explicit Controller(LocalStore& store) : store_(store) {}
  const ProductCollection& products() const override { return products_; }
  void InitiatePurchase(const Product& product) override { store_.StartPurchase(product); }
  ProductCollection products_;

 private:
  LocalStore& store_;
};

class LocalStore::Extensions : public ExtensionProvider, public AppleExtensions {
 public:
  explicit Extensions(LocalStore& store) : store_(store) {}
  // Null unless the settings name an Apple platform, so callers must check before restoring.
  AppleExtensions* GetAppleExtensions() override { return store_.settings_.applePlatform ? this : nullptr; }
  void RestoreTransactions(std::function<void(bool)> callback) override {
    // Consumables are used up; only lasting products come back.
    for (auto& [productId, transactionId] : store_.completed_) {
      const Product* p = store_.controller_ ? store_.controller_->products_.WithID(productId) : nullptr;
      // Keeps the original transaction id, and a product completed twice comes back twice.
      if (p && p->definition.type != ProductType::Consumable) store_.DeliverCompleted(productId, transactionId);
    }
    // Queued last, so the callback runs after the restored purchases have been processed.
    store_.Deliver([callback](StoreListener&) {
      if (callback) callback(true);
    });
  }

 private:
  LocalStore& store_;
};

LocalStore::LocalStore(Engine& engine, LocalStoreSettings settings) : engine_(engine), settings_(std::move(settings)) {
  if (settings_.transactionPrefix.empty()) {
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    // A clock reading of 5000 ms gives "local-5000-", and the first completed purchase becomes
    // "local-5000-1".
    settings_.transactionPrefix = "local-" + std::to_string(ms.count()) + "-";
  }
  // The engine keeps its frame listeners for good; this one goes quiet once the store is gone.
  std::weak_ptr<Liveness> alive = alive_;
  engine_.AddFrameListener([this, alive] {
    // The token is checked before `this` is used, since the lambda can outlive the store.
    if (auto a = alive.lock(); a && a->alive) Frame();
  });
}

// Covers the case where another owner still holds the token and lock() would succeed.
LocalStore::~LocalStore() { alive_->alive = false; }

// Only records the request. Calling again before the answer replaces the listener and
// configuration and restarts the delay.
void LocalStore::Initialize(StoreListener& listener, const ConfigurationBuilder& configuration,
                            std::weak_ptr<Liveness> listenerAlive) {
  ++initializeCalls_;
  listener_ = &listener;
  listenerAlive_ = std::move(listenerAlive);
  configuration_ = configuration;
  initializeDue_ = engine_.clock().realTime + settings_.initializeDelaySeconds;
}

// The order matters: connecting and noticing an abandoned dialog both queue calls, which the
// delivery loop at the end sends in the same frame.
void LocalStore::Frame() {
  // The small tolerance keeps rounding from costing a frame. Started at 10 s with a 0.5 s delay,
  // the answer comes in the first frame at about 10.5 s.
  if (initializeDue_ && engine_.clock().realTime + 1e-9 >= *initializeDue_) {
    initializeDue_.reset();
    if (settings_.failInitialization) {
      auto reason = *settings_.failInitialization;
      Deliver([reason](StoreListener& l) { l.OnInitializeFailed(reason); });
    } else {
      controller_ = std::make_shared<Controller>(*this);
      extensions_ = std::make_shared<Extensions>(*this);
      for (auto& def : configuration_.products) {
        Product p;
        p.definition = def;
        p.storeSpecificId = def.id;
        if (settings_.catalogue.empty()) {
          p.availableToPurchase = true;
          p.title = def.id;
          p.localizedPrice = "0.99";
        } else {
          // A registered product missing from the catalogue is still listed, with Product's
          // default values. If the catalogue repeats an id, the last entry wins.
          for (auto& offered : settings_.catalogue)
            if (offered.id == def.id) {
              p.availableToPurchase = true;
              p.title = offered.title;
              p.localizedPrice = offered.localizedPrice;
            }
        }
        controller_->products_.all.push_back(std::move(p));
      }
      auto controller = controller_;
      auto extensions = extensions_;
      // Queued ahead of the unfinished purchases, so the listener has its controller before any of
      // them arrive.
      Deliver([controller, extensions](StoreListener& l) { l.OnInitialized(controller, extensions); });
      // Purchases left pending come back once the store is connected again.
      auto unfinished = std::move(unfinished_);
      unfinished_.clear();
      for (auto& [productId, transactionId] : unfinished) DeliverCompleted(productId, transactionId);
    }
  }
  // A dialog that went away without an answer (another scene loaded) counts as cancelled.
  if (awaiting_ && settings_.confirmInDialog && scripted_.empty() && !dialog_ && dialogOpened_) {
    dialogOpened_ = false;
    Resolve(PurchaseOutcome::Cancelled);
  }
  // Taken out first, since a listener may start a purchase and queue more calls; those wait for
  // the next frame.
  auto batch = std::move(deliveries_);
  deliveries_.clear();
  for (auto& call : batch) {
    // Checked before each call, as an earlier one may have ended the listener. Calls without a
    // live listener are dropped.
    auto alive = listenerAlive_.lock();
    if (!listener_ || !alive || !alive->alive) continue;
    call(*listener_);
  }
}

void LocalStore::Deliver(std::function<void(StoreListener&)> call) { deliveries_.push_back(std::move(call)); }

void LocalStore::StartPurchase(const Product& product) {
  std::string id = product.definition.id;
  // Looked up by id in the current list, so availability comes from there and not from the
  // caller's object.
  const Product* known = controller_ ? controller_->products_.WithID(id) : nullptr;
  if (!known || !known->availableToPurchase) {
    Product copy = product;
    Deliver([copy](StoreListener& l) { l.OnPurchaseFailed(copy, PurchaseFailureReason::ProductUnavailable); });
    return;
  }
  // The purchase already waiting is left undisturbed; only the new one fails.
  if (awaiting_) {
    Product copy = *known;
    Deliver([copy](StoreListener& l) { l.OnPurchaseFailed(copy, PurchaseFailureReason::ExistingPurchasePending); });
    return;
  }
  // Must be set before Resolve, which returns at once when nothing is waiting.
  awaiting_ = id;
  if (!scripted_.empty()) {
    PurchaseOutcome outcome = scripted_.front();
    scripted_.pop_front();
    Resolve(outcome);
    return;
  }
  // With the dialog off, the purchase stays in awaiting_ until someone calls Resolve.
  if (settings_.confirmInDialog) OpenDialog(*known);
}

void LocalStore::Resolve(PurchaseOutcome outcome) {
  if (!awaiting_) return;
  std::string id = *awaiting_;
  // Cleared before settling, so a second answer to the same purchase has no effect.
  awaiting_.reset();
  CloseDialog();
  Settle(id, outcome);
}

void LocalStore::Settle(const std::string& productId, PurchaseOutcome outcome) {
  const Product* known = controller_ ? controller_->products_.WithID(productId) : nullptr;
  if (!known) return;
  // Copied because the closures run later, when a new connection may have replaced the product
  // list.
  Product copy = *known;
  switch (outcome) {
    case PurchaseOutcome::Complete: {
      // The counter rises only for completed purchases: with prefix "t-", a completion, a
      // cancellation and another completion give "t-1" and "t-2".
      std::string transactionId = settings_.transactionPrefix + std::to_string(++transactions_);
      // Recorded before the listener hears of it, so completed() can be ahead of ProcessPurchase.
      completed_.emplace_back(productId, transactionId);
      DeliverCompleted(productId, transactionId);
      break;
    }
    case PurchaseOutcome::Cancelled:
      Deliver([copy](StoreListener& l) { l.OnPurchaseFailed(copy, PurchaseFailureReason::UserCancelled); });
      break;
    case PurchaseOutcome::Failed:
      Deliver([copy](StoreListener& l) { l.OnPurchaseFailed(copy, PurchaseFailureReason::PaymentDeclined); });
      break;
  }
}

// Needs no earlier purchase and adds nothing to completed_.
void LocalStore::Redeliver(const std::string& productId, const std::string& transactionId) {
  DeliverCompleted(productId, transactionId);
}

void LocalStore::DeliverCompleted(const std::string& productId, const std::string& transactionId) {
  Deliver([this, productId, transactionId](StoreListener& l) {
    Product p;
    // Looked up at delivery time; an unknown product still reaches the listener, carrying just its
    // ids.
    if (const Product* known = controller_ ? controller_->products_.WithID(productId) : nullptr) p = *known;
    p.definition.id = productId;
    if (p.storeSpecificId.empty()) p.storeSpecificId = productId;
    p.transactionID = transactionId;
    if (l.ProcessPurchase(PurchaseEventArgs{p}) == PurchaseProcessingResult::Pending)
      unfinished_.emplace_back(productId, transactionId);
  });
}

void LocalStore::OpenDialog(const Product& product) {
  CloseDialog();
  Object& window = OpenOverlayWindow(engine_, {.name = kDialogName});
  Object& root = *window.parent();
  auto label = [&](const char* name, std::string text, float y, float size) {
    // The box is 1.6 times the text size, so the 56 title gets a height of 89.6.
    OverlayLabel(engine_, window, name, std::move(text), {0, y}, {840, size * 1.6f}, size);
  };
  label("Title", "Confirm purchase", 210, 56);
  label("Product", product.title + "  " + product.localizedPrice, 100, 44);
  label("Note", "Test store: no money is charged", 10, 30);
  auto button = [&](const char* name, const char* text, float x, Color color, PurchaseOutcome outcome) {
    OverlayButton(
        engine_, window, name, text, {x, -170}, {380, 160}, color, [this, outcome] { Resolve(outcome); },
        outcome == PurchaseOutcome::Cancelled);
  };
  button(kBuyButtonName, "Buy", 220, {0.2f, 0.65f, 0.3f, 1}, PurchaseOutcome::Complete);
  button(kCancelButtonName, "Cancel", -220, {0.55f, 0.2f, 0.2f, 1}, PurchaseOutcome::Cancelled);
  dialog_ = Weak<Object>(&root);
  // Together with an empty dialog_, this tells Frame() that the dialog was destroyed elsewhere and
  // not merely never opened.
  dialogOpened_ = true;
}

void LocalStore::CloseDialog() {
  // Cleared so that Frame() does not take a deliberate close for a cancelled purchase.
  dialogOpened_ = false;
  if (Object* d = dialog_.Get()) engine_.Destroy(*d);
  dialog_.Reset();
}

}  // namespace engine::services
