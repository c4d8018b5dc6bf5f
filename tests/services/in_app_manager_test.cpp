/*
 * Drives the coin purchase flow end to end in a simulated menu scene against a scripted store,
 * checking the log, the live balance, the stored balance and what the store was told. A test
 * builds a world, usually lets the store connect, scripts an outcome or redelivers a transaction,
 * then runs frames so the answer reaches the manager. The central rule is that a package is paid
 * once per transaction, across repeats, restarts, kills and failed saves. A new player starts with
 * 2500 coins, so one small package leaves 17500. Worlds are built afresh for each case; state
 * passes between them only through settings snapshots.
 */
#include "services/in_app_manager.h"

#include <gtest/gtest.h>

#include "menus/number_format.h"
#include "services/ui_shop.h"
#include "tests/menus/menu_test_world.h"

namespace kalo::testing {
namespace {

using engine::services::PurchaseOutcome;

// Prefix of the shop's button paths. BuyPackage appends the package index, so pack 1 presses
// "Canvas/PANEL_SHOP/Window/Button_Package1".
constexpr const char* kShop = "Canvas/PANEL_SHOP/Window/";

// Menu world with shortcuts for the shop. BuyPackage presses a button inside the shop window, so
// the tests call OpenShop first; tests that don't need the panel call the manager directly.
struct ShopWorld : MenuWorld {
  explicit ShopWorld(MenuWorldOptions o = {}) : MenuWorld(std::move(o)) {}
  // Connecting is just letting simulated time pass: 0.2 seconds covers the default store's answer,
  // but not the five-second delay one test sets.
  void Connect() { Seconds(0.2f); }
  void OpenShop() { Press("Canvas/PANEL_TOP/Coins/Button_Shop"); }
  void BuyPackage(int pack) { Press(std::string(kShop) + "Button_Package" + std::to_string(pack)); }
  // The -1 default tells "never saved" apart from a real balance, including a balance of zero.
  int storedCoins() { return e.settings().GetInt("Kalo_Coins", -1); }
  std::string coinLabel() const { return top().textCoins->text; }
};

TEST(InAppManager, ConnectsOnceAndRegistersTheThreeCoinPackages) {
  ShopWorld w;
  EXPECT_FALSE(InAppManager::instance->IsInitialized());
  w.Connect();
  EXPECT_TRUE(InAppManager::instance->IsInitialized());
  EXPECT_EQ(w.log.Count("OnInitialized: PASS"), 1);
  // The controller is held weakly, so it has to be locked and checked before its products are
  // read.
  auto controller = InAppManager::m_StoreController.lock();
  ASSERT_NE(controller, nullptr);
  std::vector<std::string> ids;
  for (auto& p : controller->products().all) {
    ids.push_back(p.definition.id);
    EXPECT_EQ(p.definition.type, engine::services::ProductType::Consumable);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"iap_15000_coins", "iap_45000_coins", "iap_95000_coins"}));
  // A reloaded menu scene's copy removes itself and does not connect again.
  w.e.LoadScene(0);
  w.Seconds(0.2f);
  // Counting both live managers and store connections catches a copy that removes itself only
  // after it has already connected.
  EXPECT_EQ(w.e.CountLive<InAppManager>(), 1);
  EXPECT_EQ(w.store->initializeCalls(), 1);
}

TEST(InAppManager, PackageBeforeTheStoreAnswersFailsButTheShopStillSaves) {
  MenuWorldOptions o;
  // Longer than the whole test runs, so the button is pressed while the store is still silent.
  o.store.initializeDelaySeconds = 5;
  ShopWorld w(o);
  ASSERT_EQ(w.storedCoins(), -1);  // a first run stores no coins until something saves them
  w.OpenShop();
  w.BuyPackage(0);
  EXPECT_EQ(w.log.Count("BuyProductID FAIL. Not initialized."), 1);
  // The stored value moves from -1 to 2500 though nothing was bought: pressing a package saves the
  // balance whatever becomes of the purchase.
  EXPECT_EQ(w.storedCoins(), 2500);
  EXPECT_EQ(w.coinLabel(), "2,500");
}

TEST(InAppManager, CompletedPurchaseCreditsThePackageOnce) {
  struct Case {
    int pack;
    const char* product;
    int coins;
  } cases[] = {{0, "iap_15000_coins", 15000}, {1, "iap_45000_coins", 45000}, {2, "iap_95000_coins", 95000}};
  for (auto& c : cases) {
    ShopWorld w;
    w.Connect();
    w.OpenShop();
    // The outcome has to be scripted before the press, since the purchase started by the press is
    // the one it settles.
    w.store->ScriptOutcome(PurchaseOutcome::Complete);
    w.BuyPackage(c.pack);
    w.Frames(1);
    EXPECT_EQ(w.log.Count(std::string("Purchasing product asychronously: '") + c.product + "'"), 1);
    EXPECT_EQ(w.log.Count(std::string("ProcessPurchase: PASS. Product: '") + c.product + "'"), 1);
    // Each case has its own world, so the sums don't pile up: pack 1 gives 2500 + 45000 = 47500,
    // not 62500.
    EXPECT_EQ(w.game().user.coins, 2500 + c.coins) << c.product;
    EXPECT_EQ(w.storedCoins(), 2500 + c.coins);
    EXPECT_EQ(w.coinLabel(), FormatN0(2500 + c.coins));
  }
}

// Restores a recorded state into a fresh store, as the next run would find it.
MenuWorldOptions From(const engine::SettingsStore::Values& state) {
  // The state is captured by value, so the options stay usable after the caller's map is gone.
  // Only int32 and string values are written back; a value of another type would be dropped
  // without notice.
  return {.save = [state](engine::SettingsStore& s) {
    for (auto& [key, value] : state) {
      if (auto* i = std::get_if<int32_t>(&value)) s.SetInt(key, *i);
      if (auto* t = std::get_if<std::string>(&value)) s.SetString(key, *t);
    }
  }};
}

TEST(InAppManager, ReplayedTransactionCreditsNothingMoreEvenAfterARestart) {
  engine::SettingsStore::Value credited;
  std::map<std::string, engine::SettingsStore::Value, std::less<>> saved;
  {
    ShopWorld w;
    w.Connect();
    w.store->ScriptOutcome(PurchaseOutcome::Complete);
    // Packages are chosen here by their coin amount, not by index as in the shop.
    InAppManager::instance->BuyConsumable(15000);
    w.Frames(2);
    ASSERT_EQ(w.game().user.coins, 17500);
    ASSERT_EQ(w.store->completed().size(), 1u);
    std::string txn = w.store->completed()[0].second;
    w.store->Redeliver("iap_15000_coins", txn);
    w.Frames(1);
    EXPECT_EQ(w.game().user.coins, 17500);
    EXPECT_EQ(w.log.Count("ProcessPurchase: transaction '" + txn + "' was credited before"), 1);
    saved = w.e.settings().Snapshot();
  }
  // The next run remembers: the store delivering the old transaction again pays nothing.
  ShopWorld w(From(saved));
  w.Connect();
  ASSERT_EQ(w.game().user.coins, 17500);
  // This literal must equal the id the first world's store gave its purchase. Any other id would
  // count as new, and the total would be 47500 rather than 17500 + 15000 = 32500.
  w.store->Redeliver("iap_15000_coins", "test-1");
  w.store->Redeliver("iap_15000_coins", "test-2");  // a new transaction pays
  w.Frames(1);
  EXPECT_EQ(w.game().user.coins, 32500);
}

TEST(InAppManager, ADeliveryWithoutAUsableTransactionIdCreditsNothingAndStaysPending) {
  ShopWorld w;
  w.Connect();
  // Taken before the deliveries, so the later comparison shows that none of them added a
  // completion.
  size_t completed = w.store->completed().size();
  // A re-delivered purchase could never be told from a new one: none of them is paid.
  for (const std::string& txn : {std::string(), std::string(), std::string(300, '7')})
    w.store->Redeliver("iap_15000_coins", txn);
  w.Frames(1);
  EXPECT_EQ(w.game().user.coins, 2500);
  EXPECT_EQ(w.log.CountContaining("no coins are credited and the purchase stays pending"), 3);
  EXPECT_EQ(w.store->completed().size(), completed) << "the store is not told it was paid";
  // rfind with position 0 can match only at the start of the key, so npos means the key is not a
  // credit marker. A marker left here would record a payment that never happened.
  for (auto& [key, value] : w.e.settings().Snapshot())
    EXPECT_EQ(key.rfind("Kalo_CreditedPurchase_", 0), std::string::npos);
}

TEST(InAppManager, AKillAtAnyMomentThenTheStoreDeliveringAgainCreditsThePackageOnce) {
  std::vector<engine::SettingsStore::Values> states;
  std::string txn;
  {
    ShopWorld w;
    w.Connect();
    states.push_back(w.e.settings().Snapshot());  // killed before the credit reached the disk
    // Drops the saves made while starting up, so the list afterwards holds only what the purchase
    // wrote.
    w.saves->durable.clear();
    w.store->ScriptOutcome(PurchaseOutcome::Complete);
    InAppManager::instance->BuyConsumable(15000);
    w.Frames(2);
    ASSERT_EQ(w.store->completed().size(), 1u);
    txn = w.store->completed()[0].second;
    // With two separate writes, a kill between them would leave coins without a marker, paid again
    // on redelivery, or a marker without coins, never paid.
    EXPECT_EQ(w.saves->durable.size(), 1u) << "the coins and the marker are one transaction";
    for (auto& s : w.saves->durable) states.push_back(s);
  }
  // State 0 has no marker, so the redelivery pays 2500 + 15000. State 1 already holds the coins
  // and the marker, so it adds nothing. Both must end at 17500.
  for (size_t k = 0; k < states.size(); ++k) {
    ShopWorld w(From(states[k]));
    w.Connect();
    w.store->Redeliver("iap_15000_coins", txn);
    w.Frames(1);
    EXPECT_EQ(w.game().user.coins, 17500) << "kill point " << k;
    EXPECT_EQ(w.storedCoins(), 17500) << "kill point " << k;
  }
}

TEST(InAppManager, ACreditThatCannotBeSavedStaysPendingAndIsNotPaidTwice) {
  ShopWorld w;
  // The cast is unchecked and relies on the test world keeping its settings in memory. Saving is
  // turned off before the purchase, so its credit can never be stored.
  static_cast<engine::MemorySettingsStore&>(w.e.settings()).SetNotSaving("the disk is full");
  w.Connect();
  w.store->ScriptOutcome(PurchaseOutcome::Complete);
  InAppManager::instance->BuyConsumable(15000);
  w.Frames(2);
  EXPECT_EQ(w.game().user.coins, 17500) << "the player gets the coins in this run";
  std::string txn = w.store->completed().at(0).second;
  EXPECT_EQ(w.log.CountContaining("cannot be saved; the purchase stays pending"), 1);
  // The store asks again while the run goes on: recognised, still pending, paid once.
  w.store->Redeliver("iap_15000_coins", txn);
  w.Frames(1);
  EXPECT_EQ(w.game().user.coins, 17500);
  EXPECT_EQ(w.log.CountContaining("cannot be saved; the purchase stays pending"), 2);
}

TEST(InAppManager, CancelledAndFailedPurchasesPayNothing) {
  struct Case {
    PurchaseOutcome outcome;
    const char* line;
  } cases[] = {{PurchaseOutcome::Cancelled,
                "OnPurchaseFailed: FAIL. Product: 'iap_45000_coins', PurchaseFailureReason: UserCancelled"},
               {PurchaseOutcome::Failed,
                "OnPurchaseFailed: FAIL. Product: 'iap_45000_coins', PurchaseFailureReason: PaymentDeclined"}};
  for (auto& c : cases) {
    ShopWorld w;
    w.Connect();
    w.OpenShop();
    w.store->ScriptOutcome(c.outcome);
    w.BuyPackage(1);
    w.Frames(1);
    EXPECT_EQ(w.log.Count(c.line), 1) << c.line;
    EXPECT_EQ(w.game().user.coins, 2500);
    // A purchase that fails is reported through OnPurchaseFailed alone; the crediting path must
    // not be entered at all.
    EXPECT_EQ(w.log.CountContaining("ProcessPurchase"), 0);
  }
}

TEST(InAppManager, UnknownProductIsLoggedCompletedAndPaysNothing) {
  ShopWorld w;
  w.Connect();
  w.store->Redeliver("gem_pack", "test-9");
  w.Frames(1);
  EXPECT_EQ(w.log.Count("ProcessPurchase: FAIL. Unrecognized product: 'gem_pack'"), 1);
  EXPECT_EQ(w.game().user.coins, 2500);
  // Calls the manager directly to see its return value, which the log does not show. A
  // subscription is accepted as complete but carries no coins.
  engine::services::Product p;
  p.definition.id = "subscription";
  EXPECT_EQ(InAppManager::instance->ProcessPurchase({p}), engine::services::PurchaseProcessingResult::Complete);
  EXPECT_EQ(w.log.Count("ProcessPurchase: PASS. Product: 'subscription'"), 1);
  EXPECT_EQ(w.game().user.coins, 2500);
}

TEST(InAppManager, OddPackagesAndAmountsBuyNothing) {
  ShopWorld w;
  w.Connect();
  // Clears the lines logged while connecting, so the empty-log check below speaks only for the odd
  // amount.
  w.log.Clear();
  InAppManager::instance->BuyConsumable(20000);
  EXPECT_TRUE(w.log.lines().empty());
  // Valid indexes are 0 to 2, so 3 is the first one past the end. No purchase starts, yet the
  // balance is found stored afterwards.
  w.e.FindComponent<UI_Shop>(true)->BuyPackage(3);
  EXPECT_EQ(w.log.CountContaining("Purchasing product"), 0);
  EXPECT_EQ(w.storedCoins(), 2500);
  InAppManager::instance->BuyNonConsumable();
  InAppManager::instance->BuySubscription();
  // Neither product is among the three registered, so both calls pass the connection check and
  // stop at the product lookup, giving the same line twice.
  EXPECT_EQ(
      w.log.Count("BuyProductID: FAIL. Not purchasing product, either is not found or is not available for purchase"),
      2);
}

TEST(InAppManager, FailedConnectionStaysFailed) {
  MenuWorldOptions o;
  o.store.failInitialization = engine::services::InitializationFailureReason::PurchasingUnavailable;
  ShopWorld w(o);
  w.Connect();
  EXPECT_EQ(w.log.Count("OnInitializeFailed InitializationFailureReason:PurchasingUnavailable"), 1);
  InAppManager::instance->BuyConsumable(15000);
  EXPECT_EQ(w.log.Count("BuyProductID FAIL. Not initialized."), 1);
  // Gives a retry time to show itself; the count staying at 1 proves there is none.
  w.Seconds(1);
  EXPECT_EQ(w.store->initializeCalls(), 1);
}

TEST(InAppManager, RestoreRunsOnlyOnApplePlatforms) {
  {
    MenuWorldOptions o;
    o.store.platformName = "Android";
    ShopWorld w(o);
    // Called before connecting on purpose: the connection check comes ahead of the platform check,
    // so even Android first reports "Not initialized".
    InAppManager::instance->RestorePurchases();
    EXPECT_EQ(w.log.Count("RestorePurchases FAIL. Not initialized."), 1);
    w.Connect();
    InAppManager::instance->RestorePurchases();
    EXPECT_EQ(w.log.Count("RestorePurchases FAIL. Not supported on this platform. Current = Android"), 1);
  }
  MenuWorldOptions o;
  o.store.platformName = "IPhonePlayer";
  o.store.applePlatform = true;
  ShopWorld w(o);
  w.Connect();
  InAppManager::instance->RestorePurchases();
  w.Frames(1);
  EXPECT_EQ(w.log.Count("RestorePurchases started ..."), 1);
  EXPECT_EQ(
      w.log.Count("RestorePurchases continuing: True. If no further messages, no purchases available to restore."), 1);
}

TEST(LocalStore, DialogAsksThePlayerAndItsButtonsSettleThePurchase) {
  MenuWorldOptions o;
  // No outcome is scripted in this test; the purchase stays open until a dialog button is pressed.
  o.store.confirmInDialog = true;
  ShopWorld w(o);
  w.Connect();
  w.OpenShop();
  w.BuyPackage(2);
  ASSERT_NE(w.store->dialog(), nullptr);
  EXPECT_TRUE(w.store->awaitingPlayer());
  // A second purchase while the first waits is refused by the store.
  InAppManager::instance->BuyConsumable(15000);
  w.Frames(1);
  EXPECT_EQ(w.log.CountContaining("PurchaseFailureReason: ExistingPurchasePending"), 1);
  w.Press("Store Purchase Dialog/Window/Buy");
  w.Frames(1);
  EXPECT_EQ(w.store->dialog(), nullptr);
  // Only the confirmed package is paid, giving 97500. The refused 15000 is not queued for later.
  EXPECT_EQ(w.game().user.coins, 2500 + 95000);

  // The store accepts a purchase again once the first is settled, so this one opens a new dialog,
  // and cancelling it leaves 97500.
  w.BuyPackage(0);
  w.Press("Store Purchase Dialog/Window/Cancel");
  w.Frames(1);
  EXPECT_EQ(w.log.CountContaining("PurchaseFailureReason: UserCancelled"), 1);
  EXPECT_EQ(w.game().user.coins, 2500 + 95000);
}

TEST(InAppManager, PurchaseWithoutAProfileStaysPendingWithTheStore) {
  ShopWorld w;
  w.Connect();
  engine::Engine& e = w.e;
  // No profile to credit: the manager keeps the purchase pending.
  e.Destroy(w.game().object());
  // Lets the removal take effect before the delivery arrives. From here on the profile must not be
  // read through the world, so the log line is what gets checked.
  w.Frames(1);
  w.store->Redeliver("iap_15000_coins", "test-5");
  w.Frames(1);
  EXPECT_EQ(w.log.Count("ProcessPurchase: no profile to credit; the purchase stays pending"), 1);
}

}  // namespace
}  // namespace kalo::testing
