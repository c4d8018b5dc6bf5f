// AdmobReq keeps one interstitial advert loading or loaded at all times and shows it on request;
// AdmobGoster shows one when its object starts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/services/ads.h"

namespace kalo {

class AdmobReq : public engine::Component {
 public:
  /// `ads` is the platform's advertising service; null where it has none (one error line, no adverts).
  explicit AdmobReq(adservice::AdService* ads) : ads_(ads) {}

  std::unique_ptr<adservice::BannerView> bannerView;
  std::unique_ptr<adservice::InterstitialAd> interstitial;
  int reklamsayi = 0;

  /// The game's interstitial ad unit at the advertising service.
  std::string interstitialAdUnitId = "kalo-racing-interstitial";
  /// The developer's test phone, sent as a test device with every request.
  std::string testDeviceId = "kalo-dev-phone";

  /// The surviving object; later copies from reloaded scenes destroy themselves.
  static engine::Weak<AdmobReq> instance;
  /// The live AdmobReq callers use: the first one found.
  static AdmobReq* Find(engine::Engine& engine);

  void ShowInterstitial();
  void RequestInterstitial();
  /// Shown adverts that have not closed yet.
  size_t interstitialsOnScreen() const;
  void RequestBanner();
  adservice::AdRequest createAdRequest() const;
  void reklamkontrol() { ShowInterstitial(); }
  void hidePanel() {}

  void HandleAdLoaded();
  void HandleAdFailedToLoad(const std::string& message);
  void HandleAdOpened();
  void HandleAdClosing();
  void HandleAdClosed();
  void HandleAdLeftApplication();

  void HandleInterstitialLoaded();
  void HandleInterstitialFailedToLoad(const std::string& message);
  void HandleInterstitialOpened();
  void HandleInterstitialClosing();
  void HandleInterstitialClosed();
  void HandleInterstitialLeftApplication();

 protected:
  void OnCreate() override;
  void OnStart() override;

 private:
  adservice::AdService* Service();
  adservice::AdService* ads_;
  bool missingServiceLogged_ = false;
  /// Adverts that were shown: each stays alive until it has closed, however soon the next one is requested
  /// (the service must never lose an advert the player is looking at). Closed ones go at the next show.
  struct ShownAd {
    std::unique_ptr<adservice::InterstitialAd> ad;
    bool closed = false;
  };
  std::vector<ShownAd> shown_;
};

class AdmobGoster : public engine::Component {
 protected:
  void OnStart() override;
};

}  // namespace kalo
