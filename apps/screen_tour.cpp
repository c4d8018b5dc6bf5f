/*
 * Drives the game through its screens by pressing the buttons a player would, and checks each
 * screen's layout once it has settled. A list of stops says how to get from one screen to the
 * next; a player steps through it one call per frame, either entering a stop, waiting on the
 * real-time clock, or handing the settled stop to a callback. The tour's runner supplies that
 * callback, which requests a screenshot and counts the faults that decide the exit status.
 */
#include "apps/screen_tour.h"

#include <cstdio>
#include <filesystem>

#include "content/screen_layout.h"
#include "data/object_names.h"
#include "platform/services/ads.h"
#include "platform/services/games_service.h"
#include "platform/services/local_store.h"
#include "platform/services/overlay_window.h"
#include "race/race_manager.h"

namespace app {

namespace {

namespace names = kalo::names;
using engine::services::LocalGamesService;
using names::Path;

// Presses a shown button by its path from a root, running its actions as a press would.
void Click(engine::Engine& e, const std::string& path) {
  engine::Object* o = e.Find(path);
  engine::Button* b = o ? o->GetComponent<engine::Button>() : nullptr;
  if (!b) {
    // A missing button is only logged and the walk goes on; the failure becomes a counted fault
    // when a later stop's screen turns out not to be showing (AuditStop).
    e.log().Error("Tour: no button " + path + " on screen");
    return;
  }
  b->Click();
}

// Null when the race manager's object or component cannot be found, so callers check before they
// use it.
kalo::RaceManager* Race(engine::Engine& e) {
  engine::Object* o = e.Find(names::kRaceManager);
  return o ? o->GetComponent<kalo::RaceManager>() : nullptr;
}

// The menus' panels, the settings' window and the race's display, where the tour's buttons are.
std::string Menu(std::string_view panel, std::string_view rest) { return Path({names::kCanvas, panel, rest}); }
std::string Bottom(std::string_view button) { return Menu(names::kPANEL_BOTTOM, button); }
std::string Top(std::string_view rest) { return Menu(names::kPANEL_TOP, rest); }
std::string RaceUI(std::string_view rest) { return Path({names::kRace, names::kRaceUI, rest}); }
const std::string kSettingsWindow = Path({names::kSettings, names::kWindow});
// Built from kSettingsWindow, so it has to stay below it: strings at this scope are initialised in
// the order they are defined.
const std::string kCloseSettings = Path({kSettingsWindow, names::kButtonClose});
const std::string kLeaderboard = LocalGamesService::kOverlayName;

}  // namespace

// The order of the stops matters: each enter starts from the screen the one before left open and
// closes its popups first, so a stop cannot be moved or removed without changing its neighbour.
// What a stop shows is filled in at the end, matched by name.
std::vector<TourStop> ScreenTour() {
  using E = engine::Engine;
  using names::kButtonNext;
  using names::kButtonRace;
  using names::kCard;
  using names::kWindow;
  std::vector<TourStop> t;
  t.push_back({"menu-main",
               [](E& e) {
                 // A video stands ready, so the top bar shows everything it can.
                 if (auto* ads = dynamic_cast<adservice::LocalAdService*>(e.Service<adservice::AdService>()))
                   ads->settings.rewardedVideos = true;
               },
               1.5});
  t.push_back({"menu-settings", [](E& e) { Click(e, Top(names::kButtonSettings)); }});
  t.push_back({"menu-cars", [](E& e) {
                 Click(e, kCloseSettings);
                 Click(e, Bottom(kButtonRace));
               }});
  t.push_back({"menu-cars-locked", [](E& e) { Click(e, Menu(names::kPANEL_CARSELECTION, kButtonNext)); }});
  t.push_back({"menu-levels", [](E& e) { Click(e, Bottom(kButtonRace)); }});
  t.push_back({"menu-levels-locked", [](E& e) { Click(e, Menu(names::kPANEL_LEVELSELECTION, kButtonNext)); }});
  t.push_back({"menu-avatars",
               [](E& e) {
                 // Back twice: from the level selection to the car selection, then to the main
                 // panel.
                 Click(e, Bottom(names::kButtonBack));
                 Click(e, Bottom(names::kButtonBack));
                 Click(e, Top(names::kButtonAvatar));
               },
               1.2});
  t.push_back({"menu-shop", [](E& e) {
                 Click(e, Menu(names::kPANEL_AVATARSELECTION, Path({kWindow, names::kButtonClose})));
                 Click(e, Top(Path({names::kCoins, names::kButtonShop})));
               }});
  t.push_back({"menu-store-dialog", [](E& e) {
                 Click(e, Menu(names::kPANEL_SHOP, Path({kWindow, names::ShopPackageButtonName(0)})));
               }});
  t.push_back({"menu-leaderboard", [](E& e) {
                 // Cancels the store's dialog, which lies over the shop, before closing the shop
                 // itself.
                 Click(e, Path({engine::services::LocalStore::kDialogName, engine::services::kOverlayWindowName,
                                engine::services::LocalStore::kCancelButtonName}));
                 Click(e, Menu(names::kPANEL_SHOP, Path({kWindow, names::kButtonClose})));
                 Click(e, Bottom(names::kButtonLeaderboard));
               }});
  t.push_back(
      {"race-countdown",
       [](E& e) {
         Click(e, Path({kLeaderboard, engine::services::kOverlayWindowName, LocalGamesService::kCloseButtonName}));
         Click(e, Bottom(kButtonRace));  // the car selection
         Click(e, Bottom(kButtonRace));  // the level selection, on the locked level 2
         // The selection still stands where menu-levels-locked moved it; one step back lets the
         // next press start a race.
         Click(e, Menu(names::kPANEL_LEVELSELECTION, names::kButtonPrevious));
         Click(e, Bottom(kButtonRace));  // the race
       },
       2.3, true, true});
  // Nothing to press: the countdown is looked at 2.3 seconds after the race is entered, and this
  // stop waits 3.0 more, so the look comes about 5.3 seconds in.
  t.push_back({"race", [](E&) {}, 3.0, true, true});
  t.push_back({"race-pause", [](E& e) { Click(e, RaceUI(Path({names::kIngamePanel, names::kButtonPause}))); }, 0.3});
  t.push_back({"race-settings",
               [](E& e) {
                 Click(e, RaceUI(Path({names::kPausePanel, kCard, names::kButtonSettings})));
               },
               0.3});
  t.push_back({"race-finish",
               [](E& e) {
                 // The settings were opened over the pause panel, so they are closed first and the
                 // race is resumed before it is ended.
                 Click(e, kCloseSettings);
                 Click(e, RaceUI(Path({names::kPausePanel, kCard, names::kButtonResume})));
                 // The player's car is completed before any other by the tour, which leads to the
                 // won panel.
                 if (kalo::RaceManager* m = Race(e)) m->RaceComplete(m->myCar);
               },
               0.5});
  t.push_back({"race-won", [](E&) {}, 2.5});
  // Only a passage to the next race: with look false it is neither audited nor photographed, and
  // it has no entry in the table below.
  t.push_back({"race-next",
               [](E& e) {
                 Click(e, RaceUI(Path({names::kWonPanel, kCard, names::kButtonNextLevel})));
               },
               1.0, false});
  t.push_back({"race-lost",
               [](E& e) {
                 kalo::RaceManager* m = Race(e);
                 if (!m) return;
                 // Completes one AI car ahead of the player's, so that the player loses. The loop
                 // runs over a copy of the list, so c stays valid whatever RaceComplete does to
                 // the original.
                 for (auto& c : std::vector<kalo::CarRef>(m->raceCars))
                   if (c->carType == kalo::Car::UserType::AI) {
                     m->RaceComplete(c);
                     break;
                   }
                 m->RaceComplete(m->myCar);
               },
               3.0});
  // What each screen shows, to tell that the walk got there.
  const std::pair<const char*, std::string> shows[] = {
      {"menu-main", Path({names::kCanvas, names::kPANEL_MAIN})},
      {"menu-settings", kSettingsWindow},
      {"menu-cars", Path({names::kCanvas, names::kPANEL_CARSELECTION})},
      {"menu-cars-locked", Bottom(names::kButtonBuyCar)},
      {"menu-levels", Path({names::kCanvas, names::kPANEL_LEVELSELECTION})},
      {"menu-levels-locked",
       Menu(names::kPANEL_LEVELSELECTION, Path({kCard, names::kImageTrack, names::kImageLocked}))},
      {"menu-avatars", Path({names::kCanvas, names::kPANEL_AVATARSELECTION})},
      {"menu-shop", Path({names::kCanvas, names::kPANEL_SHOP})},
      {"menu-store-dialog", engine::services::LocalStore::kDialogName},
      {"menu-leaderboard", kLeaderboard},
      {"race-countdown", RaceUI(names::kStartLights)},
      {"race", RaceUI(names::kIngamePanel)},
      {"race-pause", RaceUI(names::kPausePanel)},
      {"race-settings", kSettingsWindow},
      {"race-finish", RaceUI(names::kFinishBanner)},
      {"race-won", RaceUI(Path({names::kWonPanel, kCard}))},
      {"race-lost", RaceUI(Path({names::kLostPanel, kCard}))},
  };
  // A stop whose name is not in the table keeps an empty path, which makes AuditStop skip the
  // check of what is showing.
  for (auto& stop : t)
    for (auto& [name, path] : shows)
      if (stop.name == name) stop.shows = path;
  return t;
}

std::vector<std::string> AuditStop(engine::Engine& e, const TourStop& stop) {
  engine::LayoutAuditRules rules;
  // Zero height is the bottom edge here: on a 1920 by 1080 screen the reserved zone is 1920 wide
  // and reaches up to 360.
  if (stop.pedals) rules.reserved = {{0, 0, static_cast<float>(e.screenWidth()), e.screenHeight() / 3.0f}};
  std::vector<std::string> faults = engine::AuditLayout(e, content::MeasureOf(e), rules);
  if (!stop.shows.empty())
    if (engine::Object* o = e.Find(stop.shows); !o || !o->activeInHierarchy())
      faults.push_back("the screen does not show " + stop.shows);
  return faults;
}

TourPlayer::TourPlayer(engine::Engine& e, std::vector<TourStop> stops, std::function<void(const TourStop&)> look)
    : e_(e), stops_(std::move(stops)), look_(std::move(look)) {}

void TourPlayer::BeforeFrame() {
  double now = e_.clock().realTime;
  if (waiting_) {
    // The tiny margin keeps rounding in the clock from costing an extra frame: a stop entered at
    // 2.0 with 0.6 to settle is due at 2.6.
    if (now + 1e-9 < lookAt_) return;
    waiting_ = false;
    const TourStop& stop = stops_[next_ - 1];
    if (stop.look && look_) look_(stop);
    // The next stop is entered no earlier than the next call, so the frame about to run still
    // draws this screen for the requested screenshot.
    return;
  }
  if (next_ >= stops_.size()) return;
  // next_ moves on at entry, so while waiting the current stop is next_ - 1, and done() has to
  // test waiting_ as well.
  const TourStop& stop = stops_[next_++];
  if (stop.enter) stop.enter(e_);
  waiting_ = true;
  lookAt_ = now + stop.settleSeconds;
}

int PlayTour(Game& game, const std::function<void(std::function<void()>)>& installHook,
             const std::function<bool()>& frame, const std::string& folder) {
  engine::Engine& e = *game.engine;
  // With an error code, a folder that cannot be created does not throw, and the audits still run.
  std::error_code ec;
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  int faults = 0;
  TourPlayer tour(e, ScreenTour(), [&](const TourStop& stop) {
    if (!folder.empty())
      e.requests().screenshots.push_back((std::filesystem::path(folder) / (stop.name + ".png")).string());
    for (const std::string& fault : AuditStop(e, stop)) {
      std::printf("%s at %dx%d: %s\n", stop.name.c_str(), e.screenWidth(), e.screenHeight(), fault.c_str());
      ++faults;
    }
  });
  // The tour advances only through this hook, so frame() must run it each time. It refers to
  // locals of this function and must not be called after the return.
  installHook([&] { tour.BeforeFrame(); });
  while (!tour.done() && !e.requests().quit)
    if (!frame()) break;
  // Two more frames: the last screenshot is drawn and handed to its writer.
  for (int i = 0; i < 2; ++i) frame();
  std::printf("tour: %d layout faults at %dx%d\n", faults, e.screenWidth(), e.screenHeight());
  // A tour cut short by a quit or a failed frame returns 1 even with no faults counted.
  return faults == 0 && tour.done() ? 0 : 1;
}

}  // namespace app
