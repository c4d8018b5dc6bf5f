// A small game for race tests: a menu scene with the persistent objects, one track scene built in the
// test (a loop of waypoints, start slots, a RaceLoader), test car templates and the race contents.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>

#include "content/race_template.h"
#include "content/track_files.h"
#include "data/car_catalog.h"
#include "data/game.h"
#include "data/game_data.h"
#include "data/object_names.h"
#include "platform/backends/headless/headless.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics.h"
#include "platform/physics/testing/scenarios.h"
#include "platform/physics/vehicle.h"
#include "platform/services/ads.h"
#include "race/race_car_script.h"
#include "race/race_loader.h"
#include "race/race_manager.h"
#include "race/race_rules.h"
#include "race/race_ui.h"
#include "services/admob_req.h"
#include "services/sfx_manager.h"
#include "tests/platform/engine/recording_store.h"

namespace kalo::testing {

struct TrackLayout {
  int waypoints = 8;
  int startSlots = 11;
  float radius = 60;  ///< metres: waypoints stand on a circle
  /// A drivable loop with road, walls and a grid on its straight instead of the bare circle.
  bool drivable = false;
};

/// Builds a track scene: "Waypoints Container" with "Waypoint 0".."Waypoint N-1" (tagged "waypoint", each
/// with a trigger volume across the road), "StartPositions" behind waypoint 0, and a "RaceLoader".
void BuildTestTrack(engine::Engine& e, const TrackLayout& layout);

/// Where waypoint k of a track stands.
engine::Vec3 WaypointPosition(const TrackLayout& layout, int k);

/// A car template without physics: a root with a car controller, a body child and a hidden "NOS".
inline engine::Object& BuildStillCar(engine::Engine& e, int id) {
  engine::Object& car = e.CreateObject("Car" + std::to_string(id));
  car.AddComponent<engine::CarController>();
  e.CreateObject("Body", &car);
  e.CreateObject(kalo::names::kNitroFlames, &car).SetActive(false);
  return car;
}

class RaceTestWorld {
 public:
  /// Builds the car templates "Cars/0".."Cars/9"; BuildStillCar unless a test gives its own.
  using CarTemplate = std::function<engine::Object&(engine::Engine&, int id)>;
  /// physics: install the physics world and build driving cars (needs the vehicle kit).
  explicit RaceTestWorld(TrackLayout track = {}, CarTemplate cars = BuildStillCar, bool physics = false,
                         uint64_t seed = 7);
  ~RaceTestWorld();

  engine::Engine e;
  engine::HeadlessBackend backend{e};
  /// The store; its `durable` list holds every state a kill could leave.
  engine::testing::RecordingStore* saves = nullptr;
  TrackLayout track;
  adservice::LocalAdService* ads = nullptr;

  /// Chooses the race as the level selection would.
  void Select(int levelIndex);
  void SelectRaw(int level, int track, int difficulty, int laps);
  /// Loads the track scene and runs the first frame (set-up and display start).
  void StartRace();

  GAME& game() { return *GAME::instance; }
  GameData& data() { return *GameData::instance; }
  RaceManager& manager();
  RaceUI& ui();
  void RunSeconds(double s) { backend.RunGameSeconds(s); }

 private:
  CarTemplate cars_;
};

/// The k-th computer car of the race in the standings' order.
inline CarRef Opponent(RaceManager& m, size_t k = 0) {
  for (const CarRef& c : m.raceCars)
    if (c->carType == Car::UserType::AI && k-- == 0) return c;
  return nullptr;
}

/// How many cars of the race, `of` and `skip` aside, stand further along the road than `of` (as the standings
/// order cars that have recorded the same): on the grid, the player's place is 1 + this.
inline int AheadOnTheRoad(RaceManager& m, const CarRef& of, std::initializer_list<CarRef> skip = {}) {
  std::vector<engine::Vec3> path;
  for (auto& wp : m.waypoints)
    if (engine::Object* o = wp.Get()) path.push_back(o->Position());
  auto along = [&](const CarRef& c) { return AlongStretch(c->currentWaypoint, c->thisCarObject->Position(), path); };
  int n = 0;
  for (const CarRef& c : m.raceCars)
    if (c != of && std::find(skip.begin(), skip.end(), c) == skip.end() && along(c) > along(of)) ++n;
  return n;
}

// ---- implementation ----

inline engine::Vec3 WaypointPosition(const TrackLayout& layout, int k) {
  float a = 2 * std::numbers::pi_v<float> * k / layout.waypoints;
  return {layout.radius * std::cos(a), 0, layout.radius * std::sin(a)};
}

/// The drivable loop: 60 m straights, 25 m bends; waypoint 0 mid-way along the right straight, the grid
/// of two columns behind it.
inline void BuildDrivableTrack(engine::Engine& e, const TrackLayout& layout) {
  engine::testing::LoopTrackSettings loop;
  loop.waypoints = layout.waypoints;
  // The kit's loop names its path neutrally; the race finds it by the game's name.
  engine::testing::BuildLoopTrack(e, loop).SetName(kalo::names::kWaypointsContainer);
  engine::Object& slots = e.CreateObject(kalo::names::kStartPositions);
  for (int n = 0; n < layout.startSlots; ++n) {
    float side = (n % 2 == 0) ? -2.5f : 2.5f;
    e.CreateObject("Start " + std::to_string(n), &slots).localPosition = {loop.radius + side, 0.3f,
                                                                          -4.0f - 5.0f * (n / 2)};
  }
  e.CreateObject(kalo::names::kRaceLoader).AddComponent<RaceLoader>();
}

/// A driving car from the vehicle kit, with the hidden "NOS" flame.
inline engine::Object& BuildDrivingCar(engine::Engine& e, int id) {
  engine::CarBuildSettings s;
  s.name = "Car" + std::to_string(id);
  engine::Object& car = engine::BuildCarObject(e, s);
  e.CreateObject(kalo::names::kNitroFlames, &car).SetActive(false);
  return car;
}

inline void BuildTestTrack(engine::Engine& e, const TrackLayout& layout) {
  using engine::Vec3;
  if (layout.drivable) {
    BuildDrivableTrack(e, layout);
    return;
  }
  engine::Object& container = e.CreateObject(kalo::names::kWaypointsContainer);
  for (int k = 0; k < layout.waypoints; ++k) {
    engine::Object& w = e.CreateObject(kalo::names::WaypointName(k), &container);
    w.SetTag(kalo::names::kWaypointTag);
    float a = 2 * std::numbers::pi_v<float> * k / layout.waypoints;
    w.localPosition = WaypointPosition(layout, k);
    // Facing along the loop (angles growing), the volume spanning the road.
    w.localRotation = engine::Quat::LookRotation({-std::sin(a), 0, std::cos(a)});
    auto& trigger = w.AddComponent<engine::TriggerVolume>();
    trigger.size = {16, 6, 2};
    trigger.center = {0, 2, 0};
  }
  // The grid: two columns on the arc behind waypoint 0, the first row 6 degrees before the line.
  engine::Object& slots = e.CreateObject(kalo::names::kStartPositions);
  for (int n = 0; n < layout.startSlots; ++n) {
    int row = n / 2;
    float side = (n % 2 == 0) ? -2.5f : 2.5f;
    float a = -(6.0f + 4.0f * row) * std::numbers::pi_v<float> / 180.0f;
    float r = layout.radius + side;
    e.CreateObject("Start " + std::to_string(n), &slots).localPosition = {r * std::cos(a), 0.6f, r * std::sin(a)};
  }
  e.CreateObject(kalo::names::kRaceLoader).AddComponent<RaceLoader>();
}

inline RaceTestWorld::RaceTestWorld(TrackLayout t, CarTemplate cars, bool physics, uint64_t seed)
    : e(engine::EngineSettings{.seed = seed, .screenWidth = 1920, .screenHeight = 1080}),
      track(t),
      cars_(std::move(cars)) {
  auto recording = std::make_unique<engine::testing::RecordingStore>(&e.log());
  saves = recording.get();
  e.SetSettingsStore(std::move(recording));
  if (physics) engine::PhysicsWorld::Install(e);
  ads = &static_cast<adservice::LocalAdService&>(
      e.SetService<adservice::AdService>(std::make_unique<adservice::LocalAdService>(e)));
  content::RegisterRaceTemplate(e);
  for (const CarSpec& spec : CarCatalog())
    e.resources().RegisterTemplate(
        "Cars/" + std::to_string(spec.id),
        [this, id = spec.id](engine::Engine& en) -> engine::Object& { return cars_(en, id); });
  e.resources().RegisterTemplate("Misc/BlueTarget",
                                 [](engine::Engine& en) -> engine::Object& { return en.CreateObject("BlueTarget"); });
  e.resources().RegisterTemplate("Misc/RedTarget",
                                 [](engine::Engine& en) -> engine::Object& { return en.CreateObject("RedTarget"); });
  e.RegisterScene("Menu", [this](engine::Engine& en) {
    en.CreateObject("GameData").AddComponent<GameData>();
    en.CreateObject("GAME").AddComponent<GAME>();
    engine::Object& sfx = en.CreateObject("SFXManager");
    auto& player = sfx.AddComponent<SFXManager>();
    player.listOfSounds = {{"click", "Sounds/click"},
                           {"nos", "Sounds/nos"},
                           {"countdown", "Sounds/countdown"},
                           {"countdown_go", "Sounds/countdown_go"}};
    sfx.AddComponent<engine::AudioSource>();
    en.CreateObject("AdmobReq").AddComponent<AdmobReq>(ads);
  });
  for (int n = 0; n < content::TrackCount(); ++n)
    e.RegisterScene(kalo::names::TrackSceneName(n), [this](engine::Engine& en) { BuildTestTrack(en, track); });
  e.LoadScene(0);
  backend.Frame();
}

inline RaceTestWorld::~RaceTestWorld() = default;

inline void RaceTestWorld::Select(int levelIndex) { game().SelectRace(levelIndex); }

inline void RaceTestWorld::SelectRaw(int level, int trackNumber, int difficulty, int laps) {
  // Values only a store can hold: the race reads them from there.
  game().raceSelection.reset();
  e.settings().SetInt("Kalo_Level", level);
  e.settings().SetInt("Kalo_TrackNumber", trackNumber);
  e.settings().SetInt("Kalo_Difficulty", difficulty);
  e.settings().SetInt("Kalo_TotalLaps", laps);
}

inline void RaceTestWorld::StartRace() {
  e.LoadScene("Track0");
  backend.Frame();
}

inline RaceManager& RaceTestWorld::manager() { return *e.Find(kalo::names::kRaceManager)->GetComponent<RaceManager>(); }
inline RaceUI& RaceTestWorld::ui() { return *e.Find(kalo::names::kRaceUI)->GetComponent<RaceUI>(); }

}  // namespace kalo::testing
