// Every screen of the game at the shapes players bring, from a small phone to 21:9, portrait to square: the
// layout audit of each screen on the tour, and a short career played by pressing the real buttons.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "apps/autoplay.h"
#include "apps/screen_tour.h"
#include "content/content.h"
#include "data/game.h"
#include "platform/backends/desktop/desktop.h"
#include "platform/engine/engine.h"
#include "platform/engine/layout_audit.h"
#include "platform/physics/physics.h"
#include "platform/services/ads.h"
#include "platform/services/games_service.h"
#include "platform/services/local_store.h"
#include "platform/services/share_dialog.h"
#include "race/race_manager.h"

namespace app {
namespace {

struct Screen {
  int width, height;
  float dpr;                      ///< device pixels per CSS pixel, as a device of that shape has
  engine::ScreenInsets insets{};  ///< pixels a notch or a gesture bar hides
};

std::string Name(const Screen& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) +
         (s.insets == engine::ScreenInsets{} ? "" : "Notched");
}

// Phones and tablets in both orientations, square and small windows, each at the density of a real device
// of its size (a fingertip is then 44 CSS pixels of it).
const Screen kScreens[] = {
    {480, 320, 1},                         // a small phone
    {1280, 720, 1},                        // a desktop window
    {2400, 1080, 2.625f},                  // a 20:9 phone
    {1024, 768, 1},                        // a 4:3 tablet
    {800, 600, 1},                         // a small window
    {540, 960, 1.5f},                      // a 9:16 phone held upright
    {720, 1600, 2},                        // a 9:20 phone held upright
    {1080, 1080, 2.5f},                    // a square window, an unfolded phone
    {2520, 1080, 3},                       // 21:9
    {1080, 2520, 3},                       // 9:21
    {2340, 1080, 2.75f, {132, 0, 0, 63}},  // a phone whose notch and gesture bar hide its left and bottom edges
    {1688, 780, 2},                        // 844 x 390 CSS pixels, a phone on its side
    {780, 1688, 2},                        // 390 x 844, upright
};

/// The whole game headless on a fresh profile in memory, on a screen of that shape.
std::unique_ptr<engine::Engine> GameOn(const Screen& s, const std::function<void(engine::SettingsStore&)>& save = {}) {
  auto e = std::make_unique<engine::Engine>(
      engine::EngineSettings{.seed = 1, .screenWidth = s.width, .screenHeight = s.height, .screenScale = s.dpr});
  e->SetSafeInsets(s.insets);
  e->SetSettingsStore(std::make_unique<engine::MemorySettingsStore>(&e->log()));
  if (save) save(e->settings());
  e->SetService<adservice::AdService>(std::make_unique<adservice::LocalAdService>(*e));
  engine::InstallDesktopServices(*e, /*openLinks=*/false);
  engine::PhysicsWorld::Install(*e);
  content::RegisterGame(*e);
  e->LoadScene(0);
  return e;
}

class ScreenShapes : public ::testing::TestWithParam<Screen> {};
using CareerShapes = ScreenShapes;

TEST_P(ScreenShapes, EveryScreenOfTheTourPassesTheLayoutAudit) {
  auto e = GameOn(GetParam());
  std::vector<std::string> looked, faults;
  TourPlayer tour(*e, ScreenTour(), [&](const TourStop& stop) {
    looked.push_back(stop.name);
    for (auto& f : AuditStop(*e, stop)) faults.push_back(stop.name + ": " + f);
  });
  for (int frame = 0; frame < 60 * 60 && !tour.done(); ++frame) {
    tour.BeforeFrame();
    e->Tick(1.0f / 60);
  }
  EXPECT_TRUE(tour.done());
  EXPECT_EQ(looked.size(), 17u);
  std::string all;
  for (auto& f : faults) all += f + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << all;
}

// Text a phone's player can read: every label shown on a screen of the tour is at least 12 CSS pixels tall on
// a phone (a screen whose short side is at least 360 CSS pixels; smaller windows have less to give).
std::vector<std::string> SmallText(engine::Engine& e, const std::string& screen) {
  std::vector<std::string> small;
  const float cssShort = std::min(e.screenWidth(), e.screenHeight()) / e.screenScale();
  if (cssShort < 360) return small;
  for (engine::Label* label : e.FindComponents<engine::Label>()) {
    if (!label->IsActiveAndEnabled() || label->text.empty() || label->color.a <= 0) continue;
    // The local stand-ins of the outside services (the leaderboard, the store's purchase dialog) are not the
    // game's: on a phone the service draws its own.
    const std::string path = engine::ObjectPath(label->object());
    if (path.rfind(std::string(engine::services::LocalGamesService::kOverlayName) + "/", 0) == 0 ||
        path.rfind(std::string(engine::services::LocalStore::kDialogName) + "/", 0) == 0)
      continue;
    const engine::Canvas* canvas = nullptr;
    for (const engine::Object* o = &label->object(); o && !canvas; o = o->parent())
      canvas = o->GetComponent<engine::Canvas>();
    if (!canvas) continue;
    const float css = label->fontSize * canvas->ScaleFor(e.screenWidth(), e.screenHeight()) / e.screenScale();
    if (css < 12 - 0.05f)
      small.push_back(screen + ": " + path + " \"" + label->text + "\" " + std::to_string(css) + " CSS px");
  }
  return small;
}

TEST_P(ScreenShapes, EveryTextOfTheTourCanBeReadOnAPhone) {
  auto e = GameOn(GetParam());
  std::vector<std::string> small;
  TourPlayer tour(*e, ScreenTour(), [&](const TourStop& stop) {
    for (auto& f : SmallText(*e, stop.name)) small.push_back(f);
  });
  for (int frame = 0; frame < 60 * 60 && !tour.done(); ++frame) {
    tour.BeforeFrame();
    e->Tick(1.0f / 60);
  }
  EXPECT_TRUE(tour.done());
  std::string all;
  for (auto& f : small) all += f + "\n";
  EXPECT_TRUE(small.empty()) << small.size() << " labels too small:\n" << all;
}

TEST_P(CareerShapes, ACareerPlayedByPressingTheRealButtonsFinishes) {
  // Coins enough to buy the second car on the way: the car panel's arrow and the buy button are pressed too.
  auto e = GameOn(GetParam(), [](engine::SettingsStore& s) { s.SetInt("Kalo_Coins", 6000); });
  AutoplaySettings settings;
  settings.levels = {0, 1};
  settings.tries = 2;
  settings.throughMenus = true;
  AutoPlayer player(*e, settings);
  for (int frame = 0; frame < 60 * 60 * 20 && !player.done(); ++frame) {
    player.BeforeFrame();
    e->Tick(1.0f / 60);
  }
  ASSERT_TRUE(player.done());
  EXPECT_TRUE(player.allFinished()) << player.stopReason();
  int won = 0;
  for (auto& r : player.races()) won += r.won;
  EXPECT_EQ(won, 2) << player.stopReason();
  EXPECT_EQ(kalo::GAME::instance->user.currentCarId, 1) << "bought on the way";
}

// A finish that comes while the player's other finger is still down (a nitro or reset tap cut short): the
// scripted player lifts it, so the result panel's NEXT takes its press and the next level is raced.
TEST(Autoplay, AFinishDuringATapStillLeavesByTheResultPanel) {
  auto e = GameOn(kScreens[1]);
  AutoplaySettings settings;
  settings.levels = {0, 1};
  settings.tries = 1;
  AutoPlayer player(*e, settings);
  for (int frame = 0; frame < 60 * 60 * 20 && !player.done(); ++frame) {
    player.BeforeFrame();
    // Through the race, the tap finger rests on the timer (no button); the finish leaves it down.
    if (auto* rm = e->FindComponent<kalo::RaceManager>(); rm && rm->raceWinners.empty()) {
      engine::Vec2 top{e->screenWidth() * 0.5f, e->screenHeight() * 0.95f};
      e->input().PressPointer(top, AutoPlayer::kTapFinger);
    }
    e->Tick(1.0f / 60);
  }
  ASSERT_TRUE(player.done());
  EXPECT_TRUE(player.allFinished()) << player.stopReason();
  ASSERT_EQ(player.races().size(), 2u) << player.stopReason();
  EXPECT_EQ(player.races()[0].level, 1);
  EXPECT_EQ(player.races()[1].level, 2) << "the second race is the next level, not the first one read again";
}

// A service's window over the menus (a leaderboard opened by hand, a share dialog) is closed by its own button
// before the scripted player goes on to the race.
TEST(Autoplay, ClosesAServicesWindowOverTheMenusAndGoesOn) {
  using engine::services::LocalGamesService;
  struct Case {
    const char* overlay;
    std::function<void(engine::Engine&)> open;
  };
  const Case cases[] = {
      {LocalGamesService::kOverlayName,
       [](engine::Engine& e) { e.Service<engine::services::GamesService>()->ShowLeaderboardUI(); }},
      {engine::LocalShareDialog::kOverlayName,
       [](engine::Engine& e) { e.Service<engine::ShareDialog>()->ShareLink({}, nullptr); }},
  };
  for (const Case& c : cases) {
    auto e = GameOn(kScreens[1]);
    e->Tick(1.0f / 60);
    c.open(*e);
    ASSERT_NE(e->Find(c.overlay), nullptr) << c.overlay;
    AutoplaySettings settings;
    settings.levels = {0};
    AutoPlayer player(*e, settings);
    bool raced = false;
    for (int frame = 0; frame < 60 * 20 && !raced; ++frame) {
      player.BeforeFrame();
      e->Tick(1.0f / 60);
      raced = e->FindComponent<kalo::RaceManager>() != nullptr;
    }
    EXPECT_EQ(e->Find(c.overlay), nullptr) << c.overlay << " is still open";
    EXPECT_TRUE(raced) << c.overlay << ": " << player.stopReason();
  }
}

std::string ParamName(const ::testing::TestParamInfo<Screen>& info) { return "At" + Name(info.param); }

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenShapes, ::testing::ValuesIn(kScreens), ParamName);
// A career takes a second or two: the eight shapes of the first rows, from 4:3 to 20:9, upright and square.
INSTANTIATE_TEST_SUITE_P(Sizes, CareerShapes, ::testing::ValuesIn(kScreens, kScreens + 8), ParamName);

}  // namespace
}  // namespace app
