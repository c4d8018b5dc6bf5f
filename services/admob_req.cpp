/*
 * Keeps one full-screen advert requested ahead of need, shows it on demand and then requests the
 * next, with a separate path for a banner. A requested advert waits in interstitial; showing moves
 * it to a list that owns it until it has closed and another show is asked for. Advert events come
 * back to handlers that log them, and a failed or closed interstitial also starts the hidePanel
 * routine. AdmobGoster is the trigger: starting it asks the scene's AdmobReq to show.
 */
#include "services/admob_req.h"

namespace kalo {

engine::Weak<AdmobReq> AdmobReq::instance;

// Searches the scene rather than reading instance. Callers must be ready for null, as AdmobGoster
// is.
AdmobReq* AdmobReq::Find(engine::Engine& engine) { return engine.FindComponent<AdmobReq>(); }

void AdmobReq::OnCreate() {
  // One surviving AdmobReq, like the other services: a reloaded scene's copy goes at once instead of
  // adding another object that loads adverts of its own.
  engine::KeepSingleton(*this, instance);
}

void AdmobReq::OnStart() { RequestInterstitial(); }

adservice::AdService* AdmobReq::Service() {
  adservice::AdService* service = ads_;
  // The flag limits the error to one entry per component, however often adverts are requested.
  if (!service && !missingServiceLogged_) {
    missingServiceLogged_ = true;
    engine().log().Error("No advertising service is installed: no adverts will load");
  }
  return service;
}

void AdmobReq::RequestInterstitial() {
  adservice::AdService* service = Service();
  if (!service) {
    // Drops any advert still held, so ShowInterstitial finds nothing to show.
    interstitial.reset();
    return;
  }
  // Replaces whatever advert was waiting. The handlers are attached before LoadAd so that an event
  // raised during loading is not missed.
  interstitial = service->CreateInterstitial(interstitialAdUnitId);
  adservice::AdEvents& ev = interstitial->events;
  ev.loaded += [this] { HandleInterstitialLoaded(); };
  ev.failedToLoad += [this](const std::string& message) { HandleInterstitialFailedToLoad(message); };
  ev.opening += [this] { HandleInterstitialOpened(); };
  ev.closed += [this] { HandleInterstitialClosing(); };
  ev.closed += [this] { HandleInterstitialClosed(); };
  ev.leavingApplication += [this] { HandleInterstitialLeftApplication(); };
  // Marks a shown advert closed; it is let go later, not from inside its own event.
  ev.closed += [this, ad = interstitial.get()] {
    for (ShownAd& s : shown_)
      if (s.ad.get() == ad) s.closed = true;
  };
  interstitial->LoadAd(createAdRequest());
}

void AdmobReq::ShowInterstitial() {
  // Closed adverts are destroyed here, at the next show, when their closing event is normally long
  // over.
  std::erase_if(shown_, [](const ShownAd& s) { return s.closed; });
  if (interstitial && interstitial->IsLoaded()) {
    // Kept before it shows: an advert that closes at once marks itself closed in the list.
    shown_.push_back({std::move(interstitial), false});
    shown_.back().ad->Show();
    engine().log().Error("yüklenmiş gösteriliyor demmekki sorun yok ");
  } else {
    engine().log().Error("yüklenmemiş");
  }
  // Runs in both cases: a shown advert has been moved out and needs a successor, and one that was
  // not ready is replaced by a new request.
  RequestInterstitial();
}

size_t AdmobReq::interstitialsOnScreen() const {
  size_t n = 0;
  // Closed adverts can stay in the list until the next show, so its size alone would count too
  // many.
  for (const ShownAd& s : shown_) n += !s.closed;
  return n;
}

void AdmobReq::RequestBanner() {
  adservice::AdService* service = Service();
  // Unlike the interstitial path, an existing banner is kept when there is no service.
  if (!service) return;
  bannerView = service->CreateBanner("", adservice::AdSize::SmartBanner(), adservice::AdPosition::Bottom);
  adservice::AdEvents& ev = bannerView->events;
  ev.loaded += [this] { HandleAdLoaded(); };
  ev.failedToLoad += [this](const std::string& message) { HandleAdFailedToLoad(message); };
  ev.opening += [this] { HandleAdOpened(); };
  ev.closed += [this] { HandleAdClosing(); };
  ev.closed += [this] { HandleAdClosed(); };
  ev.leavingApplication += [this] { HandleAdLeftApplication(); };
  bannerView->LoadAd(createAdRequest());
}

// Banner and interstitial requests carry the same targeting data, built afresh for each load.
adservice::AdRequest AdmobReq::createAdRequest() const {
  return adservice::AdRequest::Builder()
      .AddKeyword("game")
      .SetGender(adservice::Gender::Male)
      .SetBirthday({1985, 1, 1})
      .TagForChildDirectedTreatment(false)
      .AddExtra("color_bg", "9B30FF")
      .AddTestDevice(adservice::kSimulatorTestDevice)
      .AddTestDevice(testDeviceId)
      .Build();
}

void AdmobReq::HandleAdLoaded() { engine().log().Info("HandleAdLoaded event received."); }
void AdmobReq::HandleAdFailedToLoad(const std::string& message) {
  engine().log().Info("HandleFailedToReceiveAd event received with message: " + message);
}
void AdmobReq::HandleAdOpened() { engine().log().Info("HandleAdOpened event received"); }
void AdmobReq::HandleAdClosing() { engine().log().Info("HandleAdClosing event received"); }
void AdmobReq::HandleAdClosed() { engine().log().Info("HandleAdClosed event received"); }
void AdmobReq::HandleAdLeftApplication() { engine().log().Info("HandleAdLeftApplication event received"); }

void AdmobReq::HandleInterstitialLoaded() { engine().log().Error("Rekalm gösterimi  loading işlemitamam"); }

void AdmobReq::HandleInterstitialFailedToLoad(const std::string& message) {
  engine().log().Info("HandleInterstitialFailedToLoad event received with message: " + message);
  engine().log().Error("Rekalm gösterimi hatası");
  // Shares its routine name and action with the closed handler, so hidePanel is scheduled whether
  // the advert failed or was seen.
  StartRoutine("hidePanel", 3, [this] { hidePanel(); });
}

void AdmobReq::HandleInterstitialOpened() { engine().log().Info("HandleInterstitialOpened event received"); }
void AdmobReq::HandleInterstitialClosing() { engine().log().Info("HandleInterstitialClosing event received"); }

void AdmobReq::HandleInterstitialClosed() {
  engine().log().Info("HandleInterstitialClosed event received");
  engine().log().Error("Rekalm gösteriminden çıkıldı");
  StartRoutine("hidePanel", 3, [this] { hidePanel(); });
}

void AdmobReq::HandleInterstitialLeftApplication() {
  engine().log().Info("HandleInterstitialLeftApplication event received");
}

void AdmobGoster::OnStart() {
  // If the advert is not loaded yet, nothing appears: this asks once and does not wait for loading
  // to finish.
  if (AdmobReq* req = AdmobReq::Find(engine())) req->ShowInterstitial();
}

}  // namespace kalo
