// A headless engine with the menu scene loaded: in-memory settings, the local store and games service,
// simple car templates, stub race scenes, and helpers that press buttons the way a finger does.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "content/menu_scene.h"
#include "content/track_files.h"
#include "data/car_catalog.h"
#include "data/game.h"
#include "data/game_data.h"
#include "data/object_names.h"
#include "menus/gi_garage.h"
#include "menus/ui_bottom_bar.h"
#include "menus/ui_manager.h"
#include "menus/ui_top_bar.h"
#include "platform/engine/engine.h"
#include "platform/physics/vehicle.h"
#include "platform/services/ads.h"
#include "platform/services/games_service.h"
#include "platform/services/local_store.h"
#include "tests/platform/engine/recording_store.h"

namespace kalo::testing {

/// Car templates the way the showroom expects them: the vehicle kit's car, named by the id.
inline void RegisterTestCars(engine::Engine& e, int count) {
  for (int id = 0; id < count; ++id) {
    e.resources().RegisterTemplate("Cars/" + std::to_string(id), [id](engine::Engine& eng) -> engine::Object& {
      engine::CarBuildSettings settings;
      settings.name = std::to_string(id);
      settings.bodyMesh = engine::MakeWheelMesh(1, 2);  // any mesh will do for a body
      return engine::BuildCarObject(eng, settings);
    });
  }
}

struct MenuWorldOptions {
  /// Written into the settings store before the menu scene loads (a returning player's save).
  std::function<void(engine::SettingsStore&)> save;
  engine::services::LocalStoreSettings store = [] {
    engine::services::LocalStoreSettings s;
    s.initializeDelaySeconds = 0.05f;
    s.confirmInDialog = false;
    s.transactionPrefix = "test-";
    return s;
  }();
  int cars = static_cast<int>(kalo::CarCatalog().size());
  int width = 1920;
  int height = 1080;
  /// The game's configuration; the menu scene's own when unset.
  std::optional<GameConfig> config;
};

class MenuWorld {
 public:
  explicit MenuWorld(MenuWorldOptions options = {})
      : e(engine::EngineSettings{.seed = 1, .screenWidth = options.width, .screenHeight = options.height}),
        log(e.log()) {
    auto recording = std::make_unique<engine::testing::RecordingStore>(&e.log());
    saves = recording.get();
    e.SetSettingsStore(std::move(recording));
    if (options.save) options.save(e.settings());
    auto localStore = std::make_unique<engine::services::LocalStore>(e, options.store);
    store = localStore.get();
    e.SetService<engine::services::PurchasingService>(std::move(localStore));
    auto localGames = std::make_unique<engine::services::LocalGamesService>(e);
    games = localGames.get();
    e.SetService<engine::services::GamesService>(std::move(localGames));
    adservice::LocalAdSettings adSettings;
    adSettings.loadSeconds = 0.2f;
    auto localAds = std::make_unique<adservice::LocalAdService>(e, adSettings);
    ads = localAds.get();
    e.SetService<adservice::AdService>(std::move(localAds));
    if (options.config) e.SetService(std::make_unique<GameConfig>(*options.config));
    RegisterTestCars(e, options.cars);
    e.RegisterScene(content::kMenuSceneName, content::BuildMenuScene);
    for (int t = 0; t < content::TrackCount(); ++t)
      e.RegisterScene(kalo::names::TrackSceneName(t), [](engine::Engine& eng) { eng.CreateObject("Track"); });
    e.LoadScene(0);
    Frames(2);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) e.Tick(1.0f / 60.0f);
  }
  void Seconds(float s) { Frames(static_cast<int>(s * 60 + 0.5f)); }

  /// An object by its path from a root ("Canvas/PANEL_BOTTOM/Button_Race"), shown or not.
  engine::Object* At(const std::string& path) const {
    size_t slash = path.find('/');
    std::string first = path.substr(0, slash);
    for (auto* root : e.roots())
      if (!root->destroyed() && root->name() == first)
        return slash == std::string::npos ? root : root->FindChild(path.substr(slash + 1));
    return nullptr;
  }
  bool Shown(const std::string& path) const {
    engine::Object* o = At(path);
    return o && o->activeInHierarchy();
  }

  /// Presses and releases the primary pointer at the centre of the button, one frame each.
  void Press(engine::Object& button) {
    auto* b = button.GetComponent<engine::Button>();
    ASSERT_NE(b, nullptr) << button.name() << " is no button";
    engine::Vec2 at = e.widgets().ScreenRect(button).Center();
    ASSERT_EQ(e.widgets().ButtonAt(at), b) << button.name() << " cannot be pressed where it stands";
    e.input().PressPointer(at);
    e.Tick(1.0f / 60.0f);
    e.input().ReleasePointer();
    e.Tick(1.0f / 60.0f);
  }
  void Press(const std::string& path) {
    engine::Object* o = At(path);
    ASSERT_NE(o, nullptr) << path;
    Press(*o);
  }

  GAME& game() const { return *GAME::instance.Get(); }
  GameData& data() const { return *GameData::instance.Get(); }
  UIManager& ui() const { return *UIManager::instance.Get(); }
  UI_BottomBar& bottom() const { return *BottomBar(); }
  UI_TopBar& top() const { return *TopBar(); }
  GI_Garage& garage() const { return *e.FindComponent<GI_Garage>(); }
  PANELNAME current() const { return ui().GetCurrentPanel(); }

  engine::Engine e;
  engine::LogCapture log;
  /// The store; its `durable` list holds every state a kill could leave.
  engine::testing::RecordingStore* saves = nullptr;
  engine::services::LocalStore* store = nullptr;
  engine::services::LocalGamesService* games = nullptr;
  adservice::LocalAdService* ads = nullptr;
};

inline constexpr const char* kBar = "Canvas/PANEL_BOTTOM/";

}  // namespace kalo::testing
