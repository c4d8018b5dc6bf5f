/*
 * Loads and shows interstitial, banner and rewarded video adverts through the platform's
 * advertising service. The surviving AdsManager requests its first interstitial on creation, and
 * the latest interstitial and banner are held in members that own them. Where the service is null,
 * requests end early and nothing is shown. A watched video reports back to the RewardedGosterTest
 * on the same object, which counts the reward and pays coins into the profile.
 */
#include "services/ads_manager.h"

#include <cmath>
#include <limits>

#include "data/game.h"

namespace kalo {

engine::Weak<AdsManager> AdsManager::instance;

void AdsManager::OnCreate() {
  // A duplicate stops here, so it never requests an advert of its own.
  if (!engine::KeepSingleton(*this, instance)) return;
  if (showAdmobInterstitials) RequestInterstitial();
}

adservice::AdService* AdsManager::Service() {
  auto* service = ads_;
  // A platform without adverts is no fault of the game's: a quiet note, and nothing is shown.
  if (!service) engine().log().Debug("AdsManager: no advertising service is installed");
  return service;
}

void AdsManager::RequestInterstitial() {
  adservice::AdService* service = Service();
  if (!service) return;
  interstitial = service->CreateInterstitial(AndroidAdmobInterstitialID);
  // Loading goes on in the background; nobody listens for its end.
  interstitial->LoadAd(adservice::AdRequest::Builder().Build());
}

void AdsManager::ShowAdmobInterstitial() {
  if (!showAdmobInterstitials) return;
  if (interstitial && interstitial->IsLoaded()) interstitial->Show();
  RequestInterstitial();
}

void AdsManager::ShowAdmobBanner() {
  adservice::AdService* service = Service();
  if (!service) return;
  bannerView =
      service->CreateBanner(AndroidAdmobBannerID, adservice::AdSize::SmartBanner(), adservice::AdPosition::Top);
  bannerView->LoadAd(adservice::AdRequest::Builder().Build());
}

bool AdsManager::IsZelvoVideoAvailable() const { return ads_ && ads_->RewardedVideoReady(); }

void AdsManager::ShowZelvoVideo() {
  adservice::AdService* service = ads_;
  if (!service || !service->RewardedVideoReady()) return;
  // The video can outlast this object, so the callback holds a weak reference and pays nothing
  // once the receiver is gone.
  engine::Weak<RewardedGosterTest> receiver(object().GetComponent<RewardedGosterTest>());
  service->ShowRewardedVideo([receiver](const adservice::Reward& reward) {
    if (RewardedGosterTest* r = receiver.Get()) r->RewardedReklamGosterildi(reward);
  });
}

void AdsManager::HideAdmobBanner() {
  if (bannerView) bannerView->Hide();
}

void RewardedGosterTest::RewardedReklamGosterildi(const adservice::Reward& reward) {
  // Truncated toward zero; an amount beyond the counter's range is held at its ends.
  double whole = std::trunc(reward.amount);
  if (!std::isfinite(whole)) whole = 0;
  whole = std::fmax(std::fmin(whole, std::numeric_limits<int>::max()), std::numeric_limits<int>::min());
  // The sum is formed in double, where two int values add without overflow: 2147483640 plus 100 is
  // held at 2147483647.
  altin = static_cast<int>(std::fmax(std::fmin(static_cast<double>(altin) + whole, std::numeric_limits<int>::max()),
                                     std::numeric_limits<int>::min()));
  GAME* game = GAME::instance.Get();
  if (!game) return;
  game->user.coins = GAME::AddCoins(game->user.coins, 100);
  game->SaveUser();
}

}  // namespace kalo
