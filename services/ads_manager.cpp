#include "services/ads_manager.h"

#include <cmath>
#include <limits>

#include "data/game.h"

namespace kalo {

engine::Weak<AdsManager> AdsManager::instance;

void AdsManager::OnCreate() {
  // 1.
  if (!engine::KeepSingleton(*this, instance)) return;
  // 2.
  if (showAdmobInterstitials) RequestInterstitial();
}

adservice::AdService* AdsManager::Service() {
  auto* service = engine().Service<adservice::AdService>();
  // A platform without adverts is no fault of the game's: a quiet note, and nothing is shown.
  if (!service) engine().log().Debug("AdsManager: no advertising service is installed");
  return service;
}

void AdsManager::RequestInterstitial() {
  adservice::AdService* service = Service();
  if (!service) return;
  // 1.
  interstitial = service->CreateInterstitial(AndroidAdmobInterstitialID);
  // 2. Loading goes on in the background; nobody listens for its end.
  interstitial->LoadAd(adservice::AdRequest::Builder().Build());
}

void AdsManager::ShowAdmobInterstitial() {
  // 1.
  if (!showAdmobInterstitials) return;
  // 2.
  if (interstitial && interstitial->IsLoaded()) interstitial->Show();
  // 3.
  RequestInterstitial();
}

void AdsManager::ShowAdmobBanner() {
  adservice::AdService* service = Service();
  if (!service) return;
  // 1.
  bannerView =
      service->CreateBanner(AndroidAdmobBannerID, adservice::AdSize::SmartBanner(), adservice::AdPosition::Top);
  // 2.
  bannerView->LoadAd(adservice::AdRequest::Builder().Build());
}

bool AdsManager::IsZelvoVideoAvailable() const {
  const auto* service = engine().Service<adservice::AdService>();
  return service && service->RewardedVideoReady();
}

void AdsManager::ShowZelvoVideo() {
  auto* service = engine().Service<adservice::AdService>();
  if (!service || !service->RewardedVideoReady()) return;
  engine::Weak<RewardedGosterTest> receiver(object().GetComponent<RewardedGosterTest>());
  service->ShowRewardedVideo([receiver](const adservice::Reward& reward) {
    if (RewardedGosterTest* r = receiver.Get()) r->RewardedReklamGosterildi(reward);
  });
}

void AdsManager::HideAdmobBanner() {
  if (bannerView) bannerView->Hide();
}

void RewardedGosterTest::RewardedReklamGosterildi(const adservice::Reward& reward) {
  // 1. Truncated toward zero; an amount beyond the counter's range is held at its ends.
  double whole = std::trunc(reward.amount);
  if (!std::isfinite(whole)) whole = 0;
  whole = std::fmax(std::fmin(whole, std::numeric_limits<int>::max()), std::numeric_limits<int>::min());
  altin = static_cast<int>(std::fmax(std::fmin(static_cast<double>(altin) + whole, std::numeric_limits<int>::max()),
                                     std::numeric_limits<int>::min()));
  // 2-3.
  GAME* game = GAME::instance.Get();
  if (!game) return;
  game->user.coins = GAME::AddCoins(game->user.coins, 100);
  game->SaveUser();
}

}  // namespace kalo
