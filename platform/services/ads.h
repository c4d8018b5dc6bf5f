// A mobile advertising service: interstitial adverts and banners that load in the background and report
// their events on the main thread, ad requests with targeting options, and a local stand-in.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class Engine;
}

namespace adservice {

/// A list of handlers run in subscription order.
template <class... Args>
class Event {
 public:
  void operator+=(std::function<void(Args...)> handler) { handlers_.push_back(std::move(handler)); }
  void Fire(Args... args) const {
    auto copy = handlers_;  // a handler may subscribe more
    for (auto& h : copy)
      if (h) h(args...);
  }
  size_t size() const { return handlers_.size(); }

 private:
  std::vector<std::function<void(Args...)>> handlers_;
};

/// What every advert reports.
struct AdEvents {
  Event<> loaded;
  Event<const std::string&> failedToLoad;  ///< the failure message
  Event<> opening;
  Event<> closed;
  Event<> leavingApplication;
};

enum class Gender { Unknown, Male, Female };

struct Birthday {
  int year = 0;
  int month = 0;  ///< 1..12
  int day = 0;    ///< 1..31
};

/// The identifier that stands for the service's simulator among the test devices.
inline constexpr const char* kSimulatorTestDevice = "SIMULATOR";

/// Targeting options of one load.
struct AdRequest {
  std::vector<std::string> keywords;
  Gender gender = Gender::Unknown;
  std::optional<Birthday> birthday;
  std::optional<bool> childDirected;  ///< unset: not tagged either way
  std::vector<std::pair<std::string, std::string>> extras;
  std::vector<std::string> testDevices;

  class Builder;
};

class AdRequest::Builder {
 public:
  Builder& AddKeyword(std::string keyword) {
    r_.keywords.push_back(std::move(keyword));
    return *this;
  }
  Builder& SetGender(Gender g) {
    r_.gender = g;
    return *this;
  }
  Builder& SetBirthday(Birthday b) {
    r_.birthday = b;
    return *this;
  }
  Builder& TagForChildDirectedTreatment(bool childDirected) {
    r_.childDirected = childDirected;
    return *this;
  }
  Builder& AddExtra(std::string key, std::string value) {
    r_.extras.emplace_back(std::move(key), std::move(value));
    return *this;
  }
  Builder& AddTestDevice(std::string device) {
    r_.testDevices.push_back(std::move(device));
    return *this;
  }
  AdRequest Build() const { return r_; }

 private:
  AdRequest r_;
};

/// A full-screen advert for one ad unit. Loading runs in the background; events come on the main thread.
class InterstitialAd {
 public:
  virtual ~InterstitialAd() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  /// Shows a loaded advert (opening, then closed when the player closes it); does nothing otherwise.
  virtual void Show() = 0;
  virtual const std::string& adUnitId() const = 0;
  AdEvents events;
};

enum class AdPosition { Top, Bottom };

struct AdSize {
  int width = 320;  ///< density-independent pixels
  int height = 50;
  /// The full width of the screen, with a height the service picks for the device.
  bool smart = false;
  static AdSize SmartBanner() { return {0, 0, true}; }
};

/// A banner strip at the top or bottom of the screen.
class BannerView {
 public:
  virtual ~BannerView() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool shown() const = 0;
  virtual AdPosition position() const = 0;
  virtual AdSize size() const = 0;
  AdEvents events;
};

/// The reward a watched video pays.
struct Reward {
  std::string type;
  double amount = 0;
};

class AdService {
 public:
  virtual ~AdService() = default;
  virtual std::unique_ptr<InterstitialAd> CreateInterstitial(std::string adUnitId) = 0;
  virtual std::unique_ptr<BannerView> CreateBanner(std::string adUnitId, AdSize size, AdPosition position) = 0;
  /// Whether a rewarded video could be played now; a service without rewarded videos never has one.
  virtual bool RewardedVideoReady() const { return false; }
  /// Plays the ready rewarded video; `rewarded` is called on the main thread once it has been watched to the
  /// end (never for a video skipped, failed or not ready).
  virtual void ShowRewardedVideo(std::function<void(const Reward&)> rewarded) {}
};

struct LocalAdSettings {
  float loadSeconds = 2;  ///< real time from a load request to its outcome
  bool failLoads = false;
  std::string failureMessage = "No fill";
  /// Keep a shown interstitial on screen until CloseOverlay(), for a window that draws it; off (headless),
  /// a shown advert opens and closes at once.
  bool holdOverlayOpen = false;
  /// A rewarded video stands ready at all times and is watched to the end at once, paying this reward.
  bool rewardedVideos = false;
  Reward videoReward{"coins", 100};
};

/// A stand-in that needs no network: adverts load after a delay (or fail when told to), and a shown
/// interstitial is a clearly marked house advert.
class LocalAdService : public AdService {
 public:
  explicit LocalAdService(engine::Engine& engine, LocalAdSettings settings = {});
  ~LocalAdService() override;

  std::unique_ptr<InterstitialAd> CreateInterstitial(std::string adUnitId) override;
  std::unique_ptr<BannerView> CreateBanner(std::string adUnitId, AdSize size, AdPosition position) override;
  bool RewardedVideoReady() const override { return settings.rewardedVideos; }
  void ShowRewardedVideo(std::function<void(const Reward&)> rewarded) override;

  /// Changes apply to loads started afterwards.
  LocalAdSettings settings;

  /// The house advert a window draws over the game while an interstitial is held open.
  static constexpr const char* kOverlayText = "HOUSE ADVERT (local stand-in, no network)";
  bool overlayShown() const;
  /// The close button of the house advert.
  void CloseOverlay();

  // Counters for tests and tools.
  int loadsStarted() const;
  int interstitialsShown() const;
  int videosShown() const { return videosShown_; }
  /// The request of the last load, if any.
  const std::optional<AdRequest>& lastRequest() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  int videosShown_ = 0;
};

}  // namespace adservice
