// RaceManager: builds the race from the stored selection (opponent pool, start slots, cars, camera), keeps
// the standings, records finishers, and hosts the player's controls, nitro thrust, reset and camera.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "data/car.h"
#include "platform/engine/engine.h"
#include "platform/physics/vehicle.h"
#include "race/race_rules.h"

namespace kalo {

class RaceUI;

class RaceManager : public engine::Component {
 public:
  enum class GameState { RUNNING = 0, PAUSED = 1, GAMEOVER = 2 };

  engine::Weak<RaceUI> raceUI;
  int32_t levelID = 0;
  int32_t totalLaps = 0;
  int32_t currentCar = 0;
  int32_t trackNumber = 0;
  int32_t difficulty = 0;
  int32_t totalOpponentCars = 3;
  int32_t currentCamera = 0;
  CarRef myCar;
  std::vector<CarRef> allAICars;
  std::vector<CarRef> raceCars;
  std::vector<CarRef> raceWinners;
  std::vector<engine::Weak<engine::Object>> startPositions;
  int32_t currentPosition = 1;
  engine::Weak<engine::Object> playerCarObject;
  engine::Weak<engine::CarController> myCarController;
  GameState currentGameState = GameState::RUNNING;
  engine::Weak<engine::ChaseCamera> vehicleCamera;
  float currentNitroPower = 1;
  int32_t myCarEndPosition = 0;
  int32_t halfX = 0;
  int32_t halfY = 0;
  std::vector<engine::Weak<engine::Object>> waypoints;
  /// Seconds since the green light (RaceUI::SecondsSinceGreen) when each car of `raceWinners` finished, in
  /// the same order; the player's is the time the race clock stopped at.
  std::vector<double> raceWinnerSeconds;
  /// The player's control settings, read from the store when the race starts and on ApplyPlayerSettings.
  SteerSettings steerSettings;

  // Set-up.
  void GetCurrentRaceValues();
  void CreateCarsAccordingToDifficulty();
  void PopulateStartPositions();
  engine::Vec3 GetStartingPosition();
  void CreateUserCar();
  void CreateAICars();
  void ApplyCarValues(engine::CarController& controller, const Car& car);
  void CreateTarget(engine::Object& carObject, bool isPlayer);
  void SetCamera();
  void SetDefaultCamera();

  // Standings.
  void UpdatePositionsThread(float delay);
  void UpdatePositions();
  void RaceComplete(const CarRef& car);
  /// Sets each computer driver's skill for the level and its gap to the player (RubberBandSkill); back to
  /// the level's own once the player or the car has finished.
  void UpdateRubberBand();
  /// The whole field in order: the finishers with their times, then the others by standing.
  std::vector<FieldPlace> Field() const;

  // Controls, nitro, reset, cameras.
  /// Sets the touch zones (`halfX`, `halfY`) from the screen's size now: at the start and every frame.
  void FitControlsToScreen();
  void Controls();
  /// The player's car is backing off a wall by itself (gas held against it for a moment).
  bool BackingOff() const { return unstuck_.reversing(); }
  /// Reads the player's control settings from the store again (the settings panel changed them).
  void ApplyPlayerSettings();
  void NOS();
  void NOSOn();
  void NOSOff();
  void ResetCar();
  void ChangeCamera();
  void EnableAllCars();
  void DisableCar(engine::CarController& controller);
  void DisableAllCars();
  void ResetAllCars();

 protected:
  void OnStart() override;
  void OnFrame() override { Controls(); }
  void OnPhysicsStep(float) override { NOS(); }

 private:
  /// The pedals each finger holds, by pointer id.
  std::map<int64_t, Pedals> pointerPedals_;
  /// The on-screen control each finger holds in button steering, by pointer id.
  std::map<int64_t, TouchZone> pointerZones_;
  bool nitroLineWritten_ = false;  ///< the current burn has written its log line
  UnstuckState unstuck_;           ///< the player's car backing off a wall by itself
  RacePath racePath_;              ///< the waypoints' loop, for the catch-up's distances
  float computerSkill_ = 0.8f;     ///< the level's skill of the computer drivers (ComputerSkillForLevel)
  /// Each computer car's own skill before the catch-up: the level's and its driver's (DriverSkillOffset).
  std::map<const Car*, float> driverSkill_;
  /// Places a car (object and body) at a position, facing a point on the level of the car.
  void PlaceCar(engine::Object& car, engine::Vec3 position, const engine::Object* faceTowards);
  void FaceTowards(engine::Object& car, const engine::Object* target);
  engine::Object* WaypointZero() const;
  /// The waypoints' loop, measured at its first use.
  const RacePath& MeasuredPath();
};

/// The car controller of a racer, through its car object; null when the object is gone.
engine::CarController* ControllerOf(const Car& car);

/// Puts a computer driver on a car, following the track's waypoints.
engine::ComputerDriver& AddComputerDriver(engine::Object& car);

}  // namespace kalo
