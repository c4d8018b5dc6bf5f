#include "apps/screen_tour.h"

#include <cstdio>
#include <filesystem>

#include "content/screen_layout.h"
#include "data/object_names.h"
#include "platform/services/ads.h"
#include "race/race_manager.h"

namespace app {

namespace {

// Presses a shown button by its path from a root, running its actions as a press would.
void Click(engine::Engine& e, const char* path) {
  engine::Object* o = e.Find(path);
  engine::Button* b = o ? o->GetComponent<engine::Button>() : nullptr;
  if (!b) {
    e.log().Error(std::string("Tour: no button ") + path + " on screen");
    return;
  }
  b->Click();
}

kalo::RaceManager* Race(engine::Engine& e) {
  engine::Object* o = e.Find(kalo::names::kRaceManager);
  return o ? o->GetComponent<kalo::RaceManager>() : nullptr;
}

}  // namespace

std::vector<TourStop> ScreenTour() {
  using E = engine::Engine;
  std::vector<TourStop> t;
  t.push_back({"menu-main",
               [](E& e) {
                 // A video stands ready, so the top bar shows everything it can.
                 if (auto* ads = dynamic_cast<adservice::LocalAdService*>(e.Service<adservice::AdService>()))
                   ads->settings.rewardedVideos = true;
               },
               1.5});
  t.push_back({"menu-settings", [](E& e) { Click(e, "Canvas/PANEL_TOP/Button_Settings"); }});
  t.push_back({"menu-cars", [](E& e) {
                 Click(e, "Settings/Window/Button_Close");
                 Click(e, "Canvas/PANEL_BOTTOM/Button_Race");
               }});
  t.push_back({"menu-cars-locked", [](E& e) { Click(e, "Canvas/PANEL_CARSELECTION/Button_Next"); }});
  t.push_back({"menu-levels", [](E& e) { Click(e, "Canvas/PANEL_BOTTOM/Button_Race"); }});
  t.push_back({"menu-levels-locked", [](E& e) { Click(e, "Canvas/PANEL_LEVELSELECTION/Button_Next"); }});
  t.push_back({"menu-avatars",
               [](E& e) {
                 Click(e, "Canvas/PANEL_BOTTOM/Button_Back");
                 Click(e, "Canvas/PANEL_BOTTOM/Button_Back");
                 Click(e, "Canvas/PANEL_TOP/Button_Avatar");
               },
               1.2});
  t.push_back({"menu-shop", [](E& e) {
                 Click(e, "Canvas/PANEL_AVATARSELECTION/Window/Button_Close");
                 Click(e, "Canvas/PANEL_TOP/Coins/Button_Shop");
               }});
  t.push_back({"menu-store-dialog", [](E& e) { Click(e, "Canvas/PANEL_SHOP/Window/Button_Package0"); }});
  t.push_back({"menu-leaderboard", [](E& e) {
                 Click(e, "Store Purchase Dialog/Window/Cancel");
                 Click(e, "Canvas/PANEL_SHOP/Window/Button_Close");
                 Click(e, "Canvas/PANEL_BOTTOM/Button_Leaderboard");
               }});
  t.push_back({"race-countdown",
               [](E& e) {
                 Click(e, "Leaderboard Overlay/Window/Close");
                 Click(e, "Canvas/PANEL_BOTTOM/Button_Race");  // the car selection
                 Click(e, "Canvas/PANEL_BOTTOM/Button_Race");  // the level selection, on the locked level 2
                 Click(e, "Canvas/PANEL_LEVELSELECTION/Button_Previous");
                 Click(e, "Canvas/PANEL_BOTTOM/Button_Race");  // the race
               },
               2.3, true, true});
  t.push_back({"race", [](E&) {}, 3.0, true, true});
  t.push_back({"race-pause", [](E& e) { Click(e, "Race/RaceUI/IngamePanel/Button_Pause"); }, 0.3});
  t.push_back({"race-settings", [](E& e) { Click(e, "Race/RaceUI/PausePanel/Card/Button_Settings"); }, 0.3});
  t.push_back({"race-finish",
               [](E& e) {
                 Click(e, "Settings/Window/Button_Close");
                 Click(e, "Race/RaceUI/PausePanel/Card/Button_Resume");
                 if (kalo::RaceManager* m = Race(e)) m->RaceComplete(m->myCar);
               },
               0.5});
  t.push_back({"race-won", [](E&) {}, 2.5});
  t.push_back({"race-next", [](E& e) { Click(e, "Race/RaceUI/WonPanel/Card/Button_NextLevel"); }, 1.0, false});
  t.push_back({"race-lost",
               [](E& e) {
                 kalo::RaceManager* m = Race(e);
                 if (!m) return;
                 for (auto& c : std::vector<kalo::CarRef>(m->raceCars))
                   if (c->carType == kalo::Car::UserType::AI) {
                     m->RaceComplete(c);
                     break;
                   }
                 m->RaceComplete(m->myCar);
               },
               3.0});
  // What each screen shows, to tell that the walk got there.
  const std::pair<const char*, const char*> shows[] = {
      {"menu-main", "Canvas/PANEL_MAIN"},
      {"menu-settings", "Settings/Window"},
      {"menu-cars", "Canvas/PANEL_CARSELECTION"},
      {"menu-cars-locked", "Canvas/PANEL_BOTTOM/Button_BuyCar"},
      {"menu-levels", "Canvas/PANEL_LEVELSELECTION"},
      {"menu-levels-locked", "Canvas/PANEL_LEVELSELECTION/Card/Image_Track/Image_Locked"},
      {"menu-avatars", "Canvas/PANEL_AVATARSELECTION"},
      {"menu-shop", "Canvas/PANEL_SHOP"},
      {"menu-store-dialog", "Store Purchase Dialog"},
      {"menu-leaderboard", "Leaderboard Overlay"},
      {"race-countdown", "Race/RaceUI/StartLights"},
      {"race", "Race/RaceUI/IngamePanel"},
      {"race-pause", "Race/RaceUI/PausePanel"},
      {"race-settings", "Settings/Window"},
      {"race-finish", "Race/RaceUI/FinishBanner"},
      {"race-won", "Race/RaceUI/WonPanel/Card"},
      {"race-lost", "Race/RaceUI/LostPanel/Card"},
  };
  for (auto& stop : t)
    for (auto& [name, path] : shows)
      if (stop.name == name) stop.shows = path;
  return t;
}

std::vector<std::string> AuditStop(engine::Engine& e, const TourStop& stop) {
  engine::LayoutAuditRules rules;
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
    if (now + 1e-9 < lookAt_) return;
    waiting_ = false;
    const TourStop& stop = stops_[next_ - 1];
    if (stop.look && look_) look_(stop);
    return;
  }
  if (next_ >= stops_.size()) return;
  const TourStop& stop = stops_[next_++];
  if (stop.enter) stop.enter(e_);
  waiting_ = true;
  lookAt_ = now + stop.settleSeconds;
}

int PlayTour(Game& game, const std::function<void(std::function<void()>)>& installHook,
             const std::function<bool()>& frame, const std::string& folder) {
  engine::Engine& e = *game.engine;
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
  installHook([&] { tour.BeforeFrame(); });
  while (!tour.done() && !e.requests().quit)
    if (!frame()) break;
  // Two more frames: the last screenshot is drawn and handed to its writer.
  for (int i = 0; i < 2; ++i) frame();
  std::printf("tour: %d layout faults at %dx%d\n", faults, e.screenWidth(), e.screenHeight());
  return faults == 0 && tour.done() ? 0 : 1;
}

}  // namespace app
