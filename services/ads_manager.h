// AdsManager: the advert switches and ad-unit identifiers, with interstitial, banner and video-availability
// operations of its own. RewardedGosterTest pays the reward of a watched video.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/engine.h"
#include "platform/services/ads.h"

namespace kalo {

class AdsManager : public engine::Component {
 public:
  /// `ads` is the platform's advertising service; null where it has none (nothing is shown then).
  explicit AdsManager(adservice::AdService* ads) : ads_(ads) {}

  std::unique_ptr<adservice::BannerView> bannerView;
  std::unique_ptr<adservice::InterstitialAd> interstitial;
  bool showAdmobInterstitials = true;
  bool showZelvoVideoAds = false;
  std::string iOSZelvoGameID = "kalo-ios-video";
  std::string AndroidZelvoGameID = "kalo-android-video";
  std::string iOSAdmobBannerID = "kalo-ios-banner";
  std::string AndroidAdmobBannerID = "kalo-android-banner";
  std::string iOSAdmobInterstitialID = "kalo-ios-interstitial";
  std::string AndroidAdmobInterstitialID = "kalo-android-interstitial";
  static engine::Weak<AdsManager> instance;

  void RequestInterstitial();
  void ShowAdmobInterstitial();
  void ShowAdmobBanner();
  void HideAdmobBanner();
  /// Whether the advertising service has a rewarded video ready (none without a service that offers them).
  bool IsZelvoVideoAvailable() const;
  /// Plays the ready rewarded video; watched to the end, it pays through the RewardedGosterTest beside this
  /// manager. Does nothing when no video is ready.
  void ShowZelvoVideo();

 protected:
  void OnCreate() override;

 private:
  adservice::AdService* Service();
  adservice::AdService* ads_;
};

class RewardedGosterTest : public engine::Component {
 public:
  int altin = 0;
  void RewardedReklamGosterildi(const adservice::Reward& reward);
};

}  // namespace kalo
