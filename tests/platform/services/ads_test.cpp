/*
 * Runs a LocalAdService on a bare engine and checks which events one interstitial reports while it
 * loads, shows and closes. Time moves only through RunFrames, so each test picks a load delay,
 * ticks past it and then reads what was reported.
 */
#include "platform/services/ads.h"

#include <gtest/gtest.h>

#include "platform/engine/engine.h"

namespace adservice {
namespace {

struct Recorder {
  std::vector<std::string> events;
  // The handlers keep a pointer to this Recorder, so it has to stay in place for as long as the
  // advert can fire.
  void Attach(AdEvents& ev) {
    ev.loaded += [this] { events.push_back("loaded"); };
    ev.failedToLoad += [this](const std::string& m) { events.push_back("failed:" + m); };
    ev.opening += [this] { events.push_back("opening"); };
    ev.closed += [this] { events.push_back("closed"); };
  }
};

void RunFrames(engine::Engine& e, int n) {
  // With ticks of 0.1 s, a delay of 1 s takes ten: after nine the advert is still loading.
  for (int i = 0; i < n; ++i) e.Tick(0.1f);
}

TEST(LocalAdService, LoadsAfterTheDelayInRealTime) {
  engine::Engine e;
  LocalAdService ads(e, {.loadSeconds = 1});
  auto ad = ads.CreateInterstitial("unit");
  Recorder r;
  r.Attach(ad->events);
  ad->LoadAd(AdRequest::Builder().Build());
  e.SetGameSpeed(0);  // a paused game still loads adverts
  RunFrames(e, 9);
  EXPECT_FALSE(ad->IsLoaded());
  RunFrames(e, 1);
  EXPECT_TRUE(ad->IsLoaded());
  EXPECT_EQ(r.events, (std::vector<std::string>{"loaded"}));
  // Without holdOverlayOpen the advert opens and closes inside this one call, with no frame in
  // between.
  ad->Show();
  EXPECT_EQ(r.events, (std::vector<std::string>{"loaded", "opening", "closed"}));
  EXPECT_FALSE(ad->IsLoaded()) << "an advert shows once";
  ad->Show();
  EXPECT_EQ(ads.interstitialsShown(), 1);
}

TEST(LocalAdService, FailsWhenToldTo) {
  engine::Engine e;
  LocalAdService ads(e, {.loadSeconds = 0.5f, .failLoads = true, .failureMessage = "offline"});
  auto ad = ads.CreateInterstitial("unit");
  Recorder r;
  r.Attach(ad->events);
  ad->LoadAd({});
  // Ten ticks cover 1 s, twice the delay, so a repeated failure report would show up.
  RunFrames(e, 10);
  EXPECT_EQ(r.events, (std::vector<std::string>{"failed:offline"}));
  ad->Show();
  EXPECT_EQ(r.events.size(), 1u);
}

TEST(LocalAdService, HeldOverlayClosesOnItsButton) {
  engine::Engine e;
  LocalAdService ads(e, {.loadSeconds = 0, .holdOverlayOpen = true});
  auto ad = ads.CreateInterstitial("unit");
  Recorder r;
  r.Attach(ad->events);
  ad->LoadAd({});
  RunFrames(e, 1);
  ad->Show();
  EXPECT_TRUE(ads.overlayShown());
  EXPECT_EQ(r.events.back(), "opening");
  ads.CloseOverlay();
  EXPECT_FALSE(ads.overlayShown());
  EXPECT_EQ(r.events.back(), "closed");
}

TEST(LocalAdService, DroppedAdvertReportsNothing) {
  engine::Engine e;
  LocalAdService ads(e, {.loadSeconds = 0.2f});
  int fired = 0;
  {
    auto ad = ads.CreateInterstitial("unit");
    ad->events.loaded += [&] { ++fired; };
    ad->LoadAd({});
  }
  // The advert went out of scope while still loading; these 0.5 s run well past its 0.2 s delay.
  RunFrames(e, 5);
  EXPECT_EQ(fired, 0);
}

}  // namespace
}  // namespace adservice
