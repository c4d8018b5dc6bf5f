/*
 * Imitates an advertising service without a network, using timers on the engine's real-time clock.
 * An advert's LoadAd() hands its AdCore to the shared State, whose Pump() runs as a frame listener
 * and fires the loaded or failed event once the delay is over. Adverts share ownership of State
 * with the service, so they can outlive it; State watches the adverts weakly, so destroying one
 * drops its pending load.
 */
#include "platform/services/ads.h"

#include "platform/engine/engine.h"

namespace adservice {

namespace {

// The loading state of one advert, owned by the advert; the service only watches it.
struct AdCore {
  // Points at the events member of the advert that owns this core.
  AdEvents* events = nullptr;
  bool loading = false;
  bool loaded = false;
  double due = 0;  // real time of the outcome
  bool willFail = false;
  std::string failureMessage;
};

}  // namespace

struct LocalAdService::State {
  engine::Engine* engine = nullptr;
  // Null once the service is destroyed.
  LocalAdService* service = nullptr;
  std::vector<std::weak_ptr<AdCore>> watching;
  std::weak_ptr<AdCore> overlay;
  int loadsStarted = 0;
  int interstitialsShown = 0;
  std::optional<AdRequest> lastRequest;

  // Settings are copied into the core here, so later changes do not touch a load under way.
  // Without a service the defaults apply. A negative delay counts as zero.
  void StartLoad(const std::shared_ptr<AdCore>& core, const AdRequest& request) {
    LocalAdSettings s = service ? service->settings : LocalAdSettings{};
    core->loading = true;
    core->loaded = false;
    core->due = engine->clock().realTime + (s.loadSeconds > 0 ? s.loadSeconds : 0);
    core->willFail = s.failLoads;
    core->failureMessage = s.failureMessage;
    ++loadsStarted;
    lastRequest = request;
    // Loading again before the outcome adds a second entry but moves the shared due time. Loads at
    // 10 and 11 seconds with a delay of 2 give one event at 13, since the first entry handled
    // clears loading.
    watching.push_back(core);
  }

  // Delivers the outcomes that are due, on the main thread, once per frame.
  void Pump() {
    double now = engine->clock().realTime;
    auto batch = watching;
    // Finished entries leave the list before handlers run. A handler may call LoadAd(), which
    // appends to watching, so the loop below walks a copy.
    std::erase_if(watching, [&](const std::weak_ptr<AdCore>& w) {
      auto c = w.lock();
      return !c || (c->loading && now + 1e-9 >= c->due);
    });
    for (auto& w : batch) {
      auto c = w.lock();
      // Checked again because the copy also holds loads not yet due, and an earlier handler may
      // have restarted or destroyed this advert.
      if (!c || !c->loading || now + 1e-9 < c->due) continue;
      c->loading = false;
      if (c->willFail) {
        c->events->failedToLoad.Fire(c->failureMessage);
      } else {
        // Set before the event so that a handler can call Show() at once.
        c->loaded = true;
        c->events->loaded.Fire();
      }
    }
  }
};

namespace {

class LocalInterstitial : public InterstitialAd {
 public:
  LocalInterstitial(std::shared_ptr<LocalAdService::State> state, std::string adUnitId)
      : state_(std::move(state)), adUnitId_(std::move(adUnitId)), core_(std::make_shared<AdCore>()) {
    core_->events = &events;
  }
  void LoadAd(const AdRequest& request) override { state_->StartLoad(core_, request); }
  bool IsLoaded() const override { return core_->loaded; }
  void Show() override {
    if (!core_->loaded) return;
    core_->loaded = false;  // an interstitial shows once
    ++state_->interstitialsShown;
    bool hold = state_->service && state_->service->settings.holdOverlayOpen;
    // Set before opening fires, so its handlers already find overlayShown() true; closed then
    // waits for CloseOverlay().
    if (hold) state_->overlay = core_;
    events.opening.Fire();
    if (!hold) events.closed.Fire();
  }
  const std::string& adUnitId() const override { return adUnitId_; }

 private:
  std::shared_ptr<LocalAdService::State> state_;
  std::string adUnitId_;
  std::shared_ptr<AdCore> core_;
};

class LocalBanner : public BannerView {
 public:
  LocalBanner(std::shared_ptr<LocalAdService::State> state, AdSize size, AdPosition position)
      : state_(std::move(state)), size_(size), position_(position), core_(std::make_shared<AdCore>()) {
    core_->events = &events;
  }
  void LoadAd(const AdRequest& request) override {
    state_->StartLoad(core_, request);
    // Only the wish to be visible: shown() also needs a finished load. Hide() during loading keeps
    // the banner hidden when the load arrives, while a new LoadAd() sets the wish again.
    shown_ = true;  // a banner shows as soon as it has loaded
  }
  bool IsLoaded() const override { return core_->loaded; }
  void Show() override { shown_ = true; }
  void Hide() override { shown_ = false; }
  bool shown() const override { return shown_ && core_->loaded; }
  AdPosition position() const override { return position_; }
  AdSize size() const override { return size_; }

 private:
  std::shared_ptr<LocalAdService::State> state_;
  AdSize size_;
  AdPosition position_;
  std::shared_ptr<AdCore> core_;
  bool shown_ = false;
};

}  // namespace

LocalAdService::LocalAdService(engine::Engine& engine, LocalAdSettings s) : settings(std::move(s)) {
  state_ = std::make_shared<State>();
  state_->engine = &engine;
  state_->service = this;
  // A shared pointer in the listener would keep State alive as long as the engine holds the
  // listener.
  std::weak_ptr<State> weak = state_;
  engine.AddFrameListener([weak] {
    if (auto st = weak.lock()) st->Pump();
  });
}

LocalAdService::~LocalAdService() { state_->service = nullptr; }

std::unique_ptr<InterstitialAd> LocalAdService::CreateInterstitial(std::string adUnitId) {
  return std::make_unique<LocalInterstitial>(state_, std::move(adUnitId));
}

std::unique_ptr<BannerView> LocalAdService::CreateBanner(std::string /*adUnitId*/, AdSize size, AdPosition position) {
  return std::make_unique<LocalBanner>(state_, size, position);
}

// The callback runs before this returns, and may be empty.
void LocalAdService::ShowRewardedVideo(std::function<void(const Reward&)> rewarded) {
  if (!settings.rewardedVideos) return;
  ++videosShown_;
  if (rewarded) rewarded(settings.videoReward);
}

// Also turns false when the held advert is destroyed without being closed.
bool LocalAdService::overlayShown() const { return !state_->overlay.expired(); }

void LocalAdService::CloseOverlay() {
  auto c = state_->overlay.lock();
  // Cleared before closed fires, so a handler that shows another advert does not have its overlay
  // wiped.
  state_->overlay.reset();
  if (c) c->events->closed.Fire();
}

int LocalAdService::loadsStarted() const { return state_->loadsStarted; }
int LocalAdService::interstitialsShown() const { return state_->interstitialsShown; }
const std::optional<AdRequest>& LocalAdService::lastRequest() const { return state_->lastRequest; }

}  // namespace adservice
