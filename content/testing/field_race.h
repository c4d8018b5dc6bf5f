// A full field on a real track, every car driven by the computer: the whole game's content in a headless
// engine, a race with ten opponents, the player's car handed to a computer driver too. Shared by the
// content tests and the track race benchmark.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "content/content.h"
#include "data/car.h"
#include "data/object_names.h"
#include "platform/backends/desktop/desktop.h"
#include "platform/engine/engine.h"
#include "platform/engine/settings.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "platform/services/ads.h"
#include "race/race_manager.h"

namespace content::testing {

/// The game as the headless build sets it up (a store in memory, the local advert stand-in, the desktop
/// services, optionally physics), with the menu scene loaded and its first frame run.
inline std::unique_ptr<engine::Engine> MakeGame(bool physics = false, uint64_t seed = 1) {
  engine::EngineSettings settings;
  settings.seed = seed;
  settings.screenWidth = 960;
  settings.screenHeight = 540;
  auto e = std::make_unique<engine::Engine>(settings);
  e->SetSettingsStore(std::make_unique<engine::MemorySettingsStore>(&e->log()));
  e->SetService<adservice::AdService>(std::make_unique<adservice::LocalAdService>(*e));
  engine::InstallDesktopServices(*e, /*openLinks=*/false);
  if (physics) engine::PhysicsWorld::Install(*e);
  content::RegisterGame(*e);
  e->LoadScene(0);
  e->Tick(1.0f / 60);
  return e;
}

struct FieldRaceSettings {
  int track = 0;
  int laps = 2;             ///< laps every car must complete
  int difficulty = 0;       ///< which cars the opponents drive (0: Hydra and Onyx)
  double timeLimit = 400;   ///< seconds of game time before giving up
  float stuckSeconds = 10;  ///< a car that gains under 5 m of road in this long is stuck
  uint64_t seed = 1;
};

struct CarResult {
  int carId = 0;
  bool player = false;
  std::vector<double> lapSeconds;  ///< each completed lap, the first from the start lights going out
  double longestStall = 0;         ///< seconds, the longest stretch without 5 m of progress
  engine::Vec3 stallAt{};          ///< where the car stood during that stretch
  int resets = 0;                  ///< times the computer driver put the car back on the line
};

struct FieldRaceResult {
  bool started = false;
  double seconds = 0;  ///< game time run
  std::vector<CarResult> cars;
  bool AllCompleted(int laps) const {
    return started && !cars.empty() && std::all_of(cars.begin(), cars.end(), [&](const CarResult& c) {
             return static_cast<int>(c.lapSeconds.size()) >= laps;
           });
  }
  double LongestStall() const {
    double worst = 0;
    for (auto& c : cars) worst = std::max(worst, c.longestStall);
    return worst;
  }
};

/// Races ten opponents and the player's car on one track until every car has completed `laps` laps (or the
/// time limit). The race is set far longer than `laps`, so nobody finishes and no lap state is cleared.
inline FieldRaceResult RunFieldRace(const FieldRaceSettings& s) {
  constexpr float kFrame = 1.0f / 60;
  constexpr double kRelease = 4.0;  // the start lights go out and every car gets control
  FieldRaceResult out;
  auto game = MakeGame(true, s.seed);
  engine::Engine& e = *game;
  e.settings().SetInt("Kalo_Level", 46);  // a level with ten opponents
  e.settings().SetInt("Kalo_TrackNumber", s.track);
  e.settings().SetInt("Kalo_Difficulty", s.difficulty);
  e.settings().SetInt("Kalo_TotalLaps", 7);
  e.LoadScene(kalo::names::TrackSceneName(s.track));
  e.Tick(kFrame);
  engine::Object* managerObject = e.Find(kalo::names::kRaceManager);
  auto* manager = managerObject ? managerObject->GetComponent<kalo::RaceManager>() : nullptr;
  if (!manager || manager->raceCars.size() != 11) return out;
  out.started = true;
  if (engine::Object* player = manager->playerCarObject.Get()) kalo::AddComputerDriver(*player);

  struct Watch {
    kalo::CarRef car;
    engine::ComputerDriver* driver = nullptr;
    int lapsSeen = 0;
    double lapStart = kRelease;
    double bestProgress = 0;
    double progressAt = kRelease;
  };
  std::vector<Watch> watches;
  for (auto& car : manager->raceCars) {
    Watch w;
    w.car = car;
    engine::Object* o = car->thisCarObject.Get();
    w.driver = o ? o->GetComponent<engine::ComputerDriver>() : nullptr;
    watches.push_back(w);
    CarResult r;
    r.carId = car->id;
    r.player = car->carType == kalo::Car::UserType::PLAYER;
    out.cars.push_back(r);
  }
  double t = e.clock().gameTime;
  const double start = t;
  while (t - start < s.timeLimit && !out.AllCompleted(s.laps)) {
    e.Tick(kFrame);
    t = e.clock().gameTime - start;
    for (size_t i = 0; i < watches.size(); ++i) {
      Watch& w = watches[i];
      CarResult& r = out.cars[i];
      while (w.car->currentLap > w.lapsSeen) {
        ++w.lapsSeen;
        r.lapSeconds.push_back(t - w.lapStart);
        w.lapStart = t;
      }
      if (t < kRelease || !w.driver) continue;
      double progress = w.driver->progress();
      if (progress > w.bestProgress + 5) {
        w.bestProgress = progress;
        w.progressAt = t;
      }
      if (static_cast<int>(r.lapSeconds.size()) < s.laps && t - w.progressAt > r.longestStall) {
        r.longestStall = t - w.progressAt;
        if (engine::Object* o = w.car->thisCarObject.Get()) r.stallAt = o->Position();
      }
      r.resets = w.driver->resets();
    }
  }
  out.seconds = t;
  return out;
}

}  // namespace content::testing
