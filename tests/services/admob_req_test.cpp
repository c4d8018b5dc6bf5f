/*
 * Runs AdmobReq against a local advertising service and judges it by its log lines, the service's
 * counters and the state of the advert. AdWorld installs the service, builds a menu scene holding
 * the component and runs one frame, so a test begins with the first load already under way. From
 * there a test moves game time on to finish a load, then shows, closes or reloads. Log texts are
 * compared letter for letter, odd spelling included, so rewording a message in the component
 * breaks these tests.
 */
#include "services/admob_req.h"

#include <gtest/gtest.h>

#include "platform/backends/headless/headless.h"

namespace kalo {
namespace {

// The backend is built from e, so e must stay declared before it. The scene function captures
// this, so a world has to stay where it was made.
struct AdWorld {
  engine::Engine e;
  engine::HeadlessBackend backend{e};
  adservice::LocalAdService* ads;
  explicit AdWorld(adservice::LocalAdSettings settings = {}) {
    // The service is registered under its interface, and the cast back gives access to the
    // counters and settings of the local one. The engine takes ownership; ads only borrows.
    ads = &static_cast<adservice::LocalAdService&>(
        e.SetService<adservice::AdService>(std::make_unique<adservice::LocalAdService>(e, settings)));
    // ads is read when the scene is built, not when it is registered. Each load of the scene
    // creates another AdmobReq, which the reload test relies on.
    e.RegisterScene("Menu", [this](engine::Engine& en) { en.CreateObject("AdmobReq").AddComponent<AdmobReq>(ads); });
    e.LoadScene(0);
    backend.Frame();  // starts: the first load begins
  }
  // Dereferenced without a check, so call it only while an AdmobReq is alive.
  AdmobReq& req() { return *AdmobReq::Find(e); }
  void Run(double s) { backend.RunGameSeconds(s); }
};

TEST(AdmobReq, ShowBeforeTheFirstLoadShowsNothingAndLoadsAgain) {
  AdWorld w;
  EXPECT_EQ(w.ads->loadsStarted(), 1);
  engine::LogCapture log(w.e.log());
  w.req().ShowInterstitial();
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].text, "yüklenmemiş");
  EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Error);
  EXPECT_EQ(w.ads->interstitialsShown(), 0);
  // One load from the start and one more from the failed show.
  EXPECT_EQ(w.ads->loadsStarted(), 2);
}

TEST(AdmobReq, LoadedAdvertShowsOpensClosesAndTheNextLoads) {
  AdWorld w;
  engine::LogCapture log(w.e.log());
  // 2.5 seconds of game time outlast the local service's load.
  w.Run(2.5);
  EXPECT_EQ(log.Count("Rekalm gösterimi  loading işlemitamam"), 1);
  log.Clear();
  w.req().ShowInterstitial();
  std::vector<std::string> lines;
  for (auto& l : log.lines()) lines.push_back(l.text);
  // All five lines come out during the one ShowInterstitial call: without holdOverlayOpen the
  // local service closes the advert at once, so the closing lines precede the final one.
  EXPECT_EQ(lines, (std::vector<std::string>{"HandleInterstitialOpened event received",
                                             "HandleInterstitialClosing event received",
                                             "HandleInterstitialClosed event received", "Rekalm gösteriminden çıkıldı",
                                             "yüklenmiş gösteriliyor demmekki sorun yok "}));
  EXPECT_EQ(w.ads->interstitialsShown(), 1);
  EXPECT_TRUE(w.req().IsRoutineRunning("hidePanel"));
  EXPECT_FALSE(w.req().interstitial->IsLoaded()) << "the next advert is loading already";
  // Two quick calls: the second finds the new load unfinished.
  log.Clear();
  w.req().ShowInterstitial();
  EXPECT_EQ(log.Count("yüklenmemiş"), 1);
  // The start, the successful show and the refused second show have each begun a load: 1 + 1 + 1 =
  // 3.
  EXPECT_EQ(w.ads->loadsStarted(), 3);
}

TEST(AdmobReq, AnAdvertOnScreenStaysUntilThePlayerClosesIt) {
  // With the overlay held open, only CloseOverlay ends the advert, which separates showing from
  // closing.
  AdWorld w({.holdOverlayOpen = true});
  w.Run(2.5);
  w.req().ShowInterstitial();
  // The next advert is requested at once; the one shown must not go with the old pointer.
  EXPECT_TRUE(w.ads->overlayShown());
  EXPECT_EQ(w.req().interstitialsOnScreen(), 1u);
  // These three seconds also let the next advert finish loading. It must not disturb the one on
  // screen, and it is the one shown further down.
  w.Run(3);
  EXPECT_TRUE(w.ads->overlayShown());
  engine::LogCapture log(w.e.log());
  w.ads->CloseOverlay();
  EXPECT_EQ(log.Count("HandleInterstitialClosed event received"), 1);
  EXPECT_EQ(w.req().interstitialsOnScreen(), 0u);
  // A second advert, shown while nothing else is on screen; the closed one is let go by then.
  w.req().ShowInterstitial();
  EXPECT_TRUE(w.ads->overlayShown());
  EXPECT_EQ(w.ads->interstitialsShown(), 2);
  w.ads->CloseOverlay();
  EXPECT_FALSE(w.ads->overlayShown());
}

TEST(AdmobReq, FailedLoadIsLoggedAndStaysFailed) {
  adservice::LocalAdSettings s;
  s.failLoads = true;
  s.failureMessage = "no fill";
  AdWorld w(s);
  engine::LogCapture log(w.e.log());
  w.Run(5);
  EXPECT_EQ(log.Count("HandleInterstitialFailedToLoad event received with message: no fill"), 1);
  EXPECT_EQ(log.Count("Rekalm gösterimi hatası"), 1);
  EXPECT_EQ(w.ads->loadsStarted(), 1) << "no handler asks for a new advert";
  // The failure is lifted on the running service. The show below finds nothing loaded, but it
  // starts a fresh load, which now succeeds.
  w.ads->settings.failLoads = false;
  w.req().ShowInterstitial();
  w.Run(2.5);
  EXPECT_TRUE(w.req().interstitial->IsLoaded());
}

TEST(AdmobReq, ReloadedMenuKeepsOneAdmobReq) {
  AdWorld w;
  AdmobReq* first = &w.req();
  w.e.LoadScene(0);
  // The frame after each reload lets the new copy remove itself. The address check then proves
  // that the first one survived, not a replacement.
  w.backend.Frame();
  w.e.LoadScene(0);
  w.backend.Frame();
  EXPECT_EQ(w.e.CountLive<AdmobReq>(), 1);
  EXPECT_EQ(AdmobReq::Find(w.e), first);
  EXPECT_EQ(w.ads->loadsStarted(), 1) << "a destroyed copy loads nothing";
}

TEST(AdmobReq, RequestCarriesTheTargetingOptions) {
  AdWorld w;
  const auto& r = w.ads->lastRequest();
  // The request was made during the constructor's frame; it is checked for presence before its
  // fields are read.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->keywords, (std::vector<std::string>{"game"}));
  EXPECT_EQ(r->gender, adservice::Gender::Male);
  ASSERT_TRUE(r->birthday);
  EXPECT_EQ(r->birthday->year, 1985);
  EXPECT_EQ(r->birthday->month, 1);
  EXPECT_EQ(r->birthday->day, 1);
  EXPECT_EQ(r->childDirected, std::optional<bool>(false));
  ASSERT_EQ(r->extras.size(), 1u);
  EXPECT_EQ(r->extras[0], (std::pair<std::string, std::string>{"color_bg", "9B30FF"}));
  ASSERT_EQ(r->testDevices.size(), 2u);
  EXPECT_EQ(r->testDevices[0], adservice::kSimulatorTestDevice);
}

TEST(AdmobReq, BannerLoadsAtTheBottom) {
  AdWorld w;
  engine::LogCapture log(w.e.log());
  w.req().RequestBanner();
  ASSERT_TRUE(w.req().bannerView);
  EXPECT_EQ(w.req().bannerView->position(), adservice::AdPosition::Bottom);
  EXPECT_TRUE(w.req().bannerView->size().smart);
  // No show call follows the request: the banner appears by itself once loaded.
  w.Run(2.5);
  EXPECT_EQ(log.Count("HandleAdLoaded event received."), 1);
  EXPECT_TRUE(w.req().bannerView->shown());
}

TEST(AdmobReq, NoServiceMeansNoAdvertsAndNoCrash) {
  // AdWorld always installs a service, so this test builds a bare engine and hands the component a
  // null one.
  engine::Engine e;
  engine::LogCapture log(e.log());
  e.RegisterScene("Menu", [](engine::Engine& en) { en.CreateObject("AdmobReq").AddComponent<AdmobReq>(nullptr); });
  e.LoadScene(0);
  e.Tick(1.0f / 60);
  AdmobReq::Find(e)->ShowInterstitial();
  AdmobReq::Find(e)->RequestBanner();
  // Starting, showing and requesting a banner all lack the service, yet the message is logged
  // once.
  EXPECT_EQ(log.Count("No advertising service is installed: no adverts will load"), 1);
  EXPECT_EQ(log.Count("yüklenmemiş"), 1);
}

TEST(AdmobGoster, ShowsWhenItStarts) {
  AdWorld w;
  // The advert must be loaded first, as the component shows it in its first frame.
  w.Run(2.5);
  w.e.CreateObject("Ad").AddComponent<AdmobGoster>();
  w.backend.Frame();
  EXPECT_EQ(w.ads->interstitialsShown(), 1);
}

}  // namespace
}  // namespace kalo
