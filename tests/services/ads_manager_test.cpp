/*
 * Checks AdsManager and the reward receiver on a bare engine, without scenes or a backend.
 * AdsWorld creates the game data, the GAME object and the manager in one build scope, and a test
 * then ticks the engine to let loads of 0.1 seconds finish. The service's counters tell how many
 * loads and shows the manager caused.
 */
#include "services/ads_manager.h"

#include <gtest/gtest.h>

#include "data/game.h"
#include "data/game_data.h"
#include "platform/services/ads.h"

namespace kalo {
namespace {

// The members stand below the constructor but are initialised before its body runs. The
// interstitial switch is set while the build scope is still open. With it on, one load has begun
// as soon as the constructor returns, without a tick; with it off, none has.
struct AdsWorld {
  explicit AdsWorld(bool interstitials) {
    auto service = std::make_unique<adservice::LocalAdService>(e, adservice::LocalAdSettings{.loadSeconds = 0.1f});
    ads = service.get();
    e.SetService<adservice::AdService>(std::move(service));
    engine::Engine::BuildScope build(e);
    e.CreateObject("GameData").AddComponent<GameData>();
    e.CreateObject("GAME").AddComponent<GAME>();
    manager = &e.CreateObject("AdsManager").AddComponent<AdsManager>(ads);
    manager->showAdmobInterstitials = interstitials;
  }
  // Rounds down to whole ticks: 0.5 seconds are 30 ticks.
  void Seconds(float s) {
    for (int i = 0; i < static_cast<int>(s * 60); ++i) e.Tick(1.0f / 60);
  }
  engine::Engine e;
  adservice::LocalAdService* ads = nullptr;
  AdsManager* manager = nullptr;
};

TEST(AdsManager, SwitchedOffItRequestsAndShowsNothing) {
  AdsWorld w(false);
  w.Seconds(0.5f);
  EXPECT_EQ(w.ads->loadsStarted(), 0);
  w.manager->ShowAdmobInterstitial();
  EXPECT_EQ(w.ads->loadsStarted(), 0);
  EXPECT_EQ(w.ads->interstitialsShown(), 0);
}

TEST(AdsManager, ShowsALoadedAdvertAndAlwaysLoadsTheNext) {
  AdsWorld w(true);
  EXPECT_EQ(w.ads->loadsStarted(), 1);
  w.Seconds(0.5f);
  w.manager->ShowAdmobInterstitial();
  w.manager->ShowAdmobInterstitial();  // the fresh load has not finished
  EXPECT_EQ(w.ads->interstitialsShown(), 1);
  // One load at the start, then one for each of the two calls, although only the first had an
  // advert to show.
  EXPECT_EQ(w.ads->loadsStarted(), 3);
  EXPECT_FALSE(w.manager->IsZelvoVideoAvailable());
}

TEST(AdsManager, BannerShowsAtTheTopAndHides) {
  AdsWorld w(true);
  w.manager->ShowAdmobBanner();
  w.Seconds(0.5f);
  ASSERT_NE(w.manager->bannerView, nullptr);
  EXPECT_EQ(w.manager->bannerView->position(), adservice::AdPosition::Top);
  EXPECT_TRUE(w.manager->bannerView->size().smart);
  EXPECT_TRUE(w.manager->bannerView->shown());
  w.manager->HideAdmobBanner();
  EXPECT_FALSE(w.manager->bannerView->shown());
}

TEST(AdsManager, SecondCopyRemovesItself) {
  AdsWorld w(true);
  w.e.CreateObject("AdsManager").AddComponent<AdsManager>(w.ads);
  w.e.Tick(1.0f / 60);
  // The copy is gone after a single tick, and the load count below shows that it requested
  // nothing.
  EXPECT_EQ(w.e.CountLive<AdsManager>(), 1);
  EXPECT_EQ(AdsManager::instance.Get(), w.manager);
  EXPECT_EQ(w.ads->loadsStarted(), 1);
}

TEST(RewardedGosterTest, PaysAHundredWhateverTheAmount) {
  AdsWorld w(false);
  auto& receiver = w.e.CreateObject("Reward").AddComponent<RewardedGosterTest>();
  receiver.RewardedReklamGosterildi({"coins", 2.9});
  // The amount is cut toward zero before it is added: 2.9 adds 2, then -1.5 adds -1, which leaves
  // 1. The purse ignores the amount and gains 100 each time, from 2500 to 2600 to 2700.
  EXPECT_EQ(receiver.altin, 2);
  EXPECT_EQ(GAME::instance->user.coins, 2600);
  EXPECT_EQ(w.e.settings().GetInt("Kalo_Coins", -1), 2600);
  receiver.RewardedReklamGosterildi({"coins", -1.5});
  EXPECT_EQ(receiver.altin, 1);
  EXPECT_EQ(GAME::instance->user.coins, 2700);
}

}  // namespace
}  // namespace kalo
