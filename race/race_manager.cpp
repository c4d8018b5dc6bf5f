#include "race/race_manager.h"

#include <algorithm>
#include <optional>

#include "data/car_catalog.h"
#include "data/game.h"
#include "data/game_data.h"
#include "data/object_names.h"
#include "data/player_settings.h"
#include "race/car_sound.h"
#include "race/race_car_script.h"
#include "race/race_keys.h"
#include "race/race_rules.h"
#include "race/race_ui.h"
#include "race/speed_effects.h"

namespace kalo {

engine::CarController* ControllerOf(const Car& car) {
  engine::Object* o = car.thisCarObject.Get();
  return o ? o->GetComponent<engine::CarController>() : nullptr;
}

engine::ComputerDriver& AddComputerDriver(engine::Object& car) {
  auto& driver = car.AddComponent<engine::ComputerDriver>();
  driver.pathContainer = names::kWaypointsContainer;
  return driver;
}

void RaceManager::OnStart() {
  ApplyPlayerSettings();
  if (GAME* game = GAME::instance.Get()) game->playerSettingsChanged.Connect(*this, [this] { ApplyPlayerSettings(); });
  GetCurrentRaceValues();
  CreateCarsAccordingToDifficulty();
  PopulateStartPositions();
  // A track with fewer slots than cars races the cars that fit.
  int32_t cars = 1 + std::max<int32_t>(0, totalOpponentCars);
  if (static_cast<int32_t>(startPositions.size()) < cars) {
    engine().log().Error(engine().sceneName() + " has " + std::to_string(startPositions.size()) +
                         " start positions for " + std::to_string(cars) + " cars: spawning " +
                         std::to_string(startPositions.size()));
  }
  CreateUserCar();
  CreateAICars();
  SetCamera();
  UpdatePositionsThread(0);
  myCar = nullptr;
  for (auto& c : raceCars)
    if (c->carType == Car::UserType::PLAYER) {
      myCar = c;
      break;
    }
  FitControlsToScreen();
  engine::Object* ui = engine().Find(names::kRaceUI);
  raceUI = ui ? ui->GetComponent<RaceUI>() : nullptr;
  if (!raceUI) engine().log().Error("The race has no RaceUI");
  engine::Object* cam = engine().Find(names::kVehicleCamera);
  vehicleCamera = cam ? cam->GetComponent<engine::ChaseCamera>() : nullptr;
  waypoints.clear();
  racePath_ = {};
  if (engine::Object* container = engine().Find(names::kWaypointsContainer)) {
    for (engine::Object* w : container->children()) waypoints.emplace_back(w);
  } else {
    engine().log().Error(engine().sceneName() + " has no Waypoints Container");
  }
  SetDefaultCamera();
}

// ---- set-up ----

void RaceManager::GetCurrentRaceValues() {
  // The race the menus chose in this run (the store only records it).
  GAME::RaceSelection chosen = GAME::RaceToSetUp(engine());
  levelID = chosen.level;
  totalLaps = chosen.totalLaps;
  currentCar = GAME::instance ? GAME::instance->user.currentCarId : 0;
  trackNumber = chosen.trackNumber;
  difficulty = chosen.difficulty;
  int32_t losses = 0;
  if (const GAME* game = GAME::instance.Get(); game && game->lastRace.levelID == levelID && !game->lastRace.won)
    losses = game->lastRace.lossesInARow;
  computerSkill_ = ComputerSkillAfterLosses(ComputerSkillForLevel(levelID), losses);
  GameData* data = GameData::instance.Get();
  if (data && levelID >= 0 && levelID < static_cast<int32_t>(data->levels.size())) {
    totalOpponentCars = data->levels[levelID]->opponentCars;
  } else {
    engine().log().Error("Level " + std::to_string(levelID) + " is not in the catalog: racing " +
                         std::to_string(totalOpponentCars) + " opponents");
  }
}

void RaceManager::CreateCarsAccordingToDifficulty() {
  GameData* data = GameData::instance.Get();
  if (!data) {
    engine().log().Error("No catalog: the race has no opponent pool");
    return;
  }
  for (int32_t id : RosterForDifficulty(difficulty))
    if (CarRef car = data->GetCarById(id)) allAICars.push_back(car);
}

void RaceManager::PopulateStartPositions() {
  if (engine::Object* slots = engine().Find(names::kStartPositions)) {
    for (engine::Object* slot : slots->children()) startPositions.emplace_back(slot);
  } else {
    engine().log().Error(engine().sceneName() + " has no StartPositions");
  }
  engine().log().Info("Initializing " + std::to_string(startPositions.size()) + " Start Positions");
}

engine::Vec3 RaceManager::GetStartingPosition() {
  if (startPositions.empty()) return {};
  int index = engine().random().Range(0, static_cast<int>(startPositions.size()));
  engine::Object* slot = startPositions[index].Get();
  engine::Vec3 position = slot ? slot->Position() : engine::Vec3{};
  startPositions.erase(startPositions.begin() + index);
  return position;
}

void RaceManager::CreateUserCar() {
  GameData* data = GameData::instance.Get();
  int32_t id = GAME::instance ? GAME::instance->user.currentCarId : currentCar;
  // The catalog's own record races. An id the catalog does not know gives way to the first owned car
  // (the profile's load already puts an owned car in use): the race always has the player's car.
  CarRef record = data ? data->GetCarById(id) : nullptr;
  if (!record && data) {
    GAME* game = GAME::instance.Get();
    if (game && !game->user.carsOwned.empty() && game->user.carsOwned.front())
      record = data->GetCarById(game->user.carsOwned.front()->id);
    if (!record && !data->cars.empty()) record = data->cars.front();
    engine().log().Error("The player's car " + std::to_string(id) + " is not in the catalog: racing " +
                         (record ? record->carName : std::string("nothing")) + " instead");
  }
  if (!record) {
    engine().log().Error("No car in the catalog for the player");
    return;
  }
  if (startPositions.empty()) return;
  engine::Object* car = engine().Instantiate("Cars/" + std::to_string(record->id));
  if (!car) return;
  PlaceCar(*car, GetStartingPosition(), nullptr);
  playerCarObject = car;
  car->SetActive(true);
  // The record is the catalog's own and outlives races: nothing of the last race may count in this one.
  record->carType = Car::UserType::PLAYER;
  record->thisCarObject = car;
  record->ResetLapState();
  record->distanceToPreviousWaypoint = 0;
  car->AddComponent<RaceCarScript>().thisCar = record;
  car->AddComponent<CarSound>().playerCar = true;
  raceCars.push_back(record);
  // Held under its brakes until the lights go out.
  myCarController = car->GetComponent<engine::CarController>();
  if (myCarController) myCarController->controllable = false;
  CreateTarget(*car, true);
  if (myCarController) ApplyCarValues(*myCarController, *record);
  FaceTowards(*car, WaypointZero());
}

void RaceManager::CreateAICars() {
  for (int32_t n = 0; n < totalOpponentCars; ++n) {
    if (allAICars.empty()) {
      engine().log().Error("No opponent cars for difficulty " + std::to_string(difficulty));
      return;
    }
    if (startPositions.empty()) return;
    // Independent picks; the pool is not consumed.
    const CarRef& entry = allAICars[engine().random().Range(0, static_cast<int>(allAICars.size()))];
    engine::Object* car = engine().Instantiate("Cars/" + std::to_string(entry->id));
    if (!car) continue;
    // Held under its brakes until the lights go out.
    engine::CarController* controller = car->GetComponent<engine::CarController>();
    if (controller) controller->controllable = false;
    PlaceCar(*car, GetStartingPosition(), nullptr);
    // The field spreads by its cars and, among cars alike, by its drivers.
    const float own = std::clamp(computerSkill_ + CarSkillOffset(*entry, allAICars) +
                                     DriverSkillOffset(n, totalOpponentCars, kDriverSkillSpread),
                                 0.0f, 1.0f);
    AddComputerDriver(*car).skill = own;
    car->SetActive(true);
    CarRef clone = GameData::CloneCarObject(*entry);
    driverSkill_[clone.get()] = own;
    clone->carType = Car::UserType::AI;
    clone->thisCarObject = car;
    car->AddComponent<RaceCarScript>().thisCar = clone;
    car->AddComponent<CarSound>();
    FaceTowards(*car, WaypointZero());
    CreateTarget(*car, false);
    raceCars.push_back(clone);
    if (controller) ApplyCarValues(*controller, *clone);
  }
}

void RaceManager::ApplyCarValues(engine::CarController& controller, const Car& car) {
  CarValues v = CarValuesFor(car);
  if (v.computerCar) {
    engine().log().Info("AI Car Steering");
    controller.settings.speedSensitiveSteering = true;
    controller.settings.drivenWheels = engine::DrivenWheels::Front;
  }
  ApplyKitDrive(KitDriveFor(v.maxSpeed, v.engineTorque, v.brakeTorque, v.steerAngle), controller.settings);
  if (!v.computerCar) currentNitroPower = v.nitroPush;
  controller.RebuildTorqueCurves();
}

void RaceManager::CreateTarget(engine::Object& carObject, bool isPlayer) {
  engine::Object* target = engine().Instantiate(isPlayer ? "Misc/BlueTarget" : "Misc/RedTarget", &carObject);
  if (target) target->localPosition = {};
}

void RaceManager::SetCamera() {
  engine::Object* cam = engine().Find(names::kVehicleCamera);
  engine::ChaseCamera* chase = cam ? cam->GetComponent<engine::ChaseCamera>() : nullptr;
  if (!chase) {
    engine().log().Error("The race has no VehicleCamera");
    return;
  }
  chase->target = playerCarObject;
}

void RaceManager::SetDefaultCamera() {
  if (!vehicleCamera) return;
  CameraFraming f = CameraFramingFor(0);
  vehicleCamera->distance = f.distance;
  vehicleCamera->height = f.height;
  vehicleCamera->lookHeight = f.lookHeight;
}

engine::Object* RaceManager::WaypointZero() const { return engine().Find(names::WaypointName(0)); }

void RaceManager::FaceTowards(engine::Object& car, const engine::Object* target) {
  if (!target) return;
  // Cars turn about the vertical only: a waypoint standing higher or lower does not tilt them.
  engine::Vec3 from = car.Position(), to = target->Position();
  engine::Vec3 dir{to.x - from.x, 0, to.z - from.z};
  if (engine::Length(dir) < 1e-6f) return;
  PlaceCar(car, from, target);
}

void RaceManager::PlaceCar(engine::Object& car, engine::Vec3 position, const engine::Object* faceTowards) {
  engine::Quat rotation = car.Rotation();
  if (faceTowards) {
    engine::Vec3 to = faceTowards->Position();
    engine::Vec3 dir{to.x - position.x, 0, to.z - position.z};
    if (engine::Length(dir) > 1e-6f) rotation = engine::Quat::LookRotation(engine::Normalize(dir));
  }
  car.SetPosition(position);
  car.SetRotation(rotation);
  if (auto* body = car.GetComponent<engine::RigidBody>()) body->Teleport(position, rotation, true);
}

// ---- standings ----

void RaceManager::UpdatePositionsThread(float delay) {
  StartRoutine("UpdatePositionsThread", delay, [this] {
    UpdatePositions();
    UpdatePositionsThread(0.25f);
  });
}

void RaceManager::UpdatePositions() {
  // A new list: whoever walks the old one is not disturbed. Cars the three keys cannot tell apart (on the grid
  // and before the first waypoint) rank as they stand on the road, so the position is right from the start.
  std::map<const Car*, double> along;
  if (const RacePath& path = MeasuredPath(); path.points.size() >= 2)
    for (const CarRef& c : raceCars)
      if (engine::Object* o = c->thisCarObject.Get())
        along[c.get()] = AlongStretch(c->currentWaypoint, o->Position(), path.points);
  raceCars = RankCars(raceCars, along);
  // Cars that have finished hold the places they finished in, ahead of the cars still racing.
  std::vector<CarRef> ranked = raceWinners;
  for (auto& c : raceCars)
    if (std::find(raceWinners.begin(), raceWinners.end(), c) == raceWinners.end()) ranked.push_back(c);
  if (ranked.size() == raceCars.size()) raceCars = std::move(ranked);
  currentPosition = PlayerPosition(raceCars);
  UpdateRubberBand();
}

const RacePath& RaceManager::MeasuredPath() {
  // The waypoints stand still: their path is measured on the race's first frame and kept.
  if (racePath_.points.empty()) {
    std::vector<engine::Vec3> points;
    for (auto& w : waypoints)
      if (engine::Object* o = w.Get()) points.push_back(o->Position());
    racePath_ = MeasureRacePath(std::move(points));
  }
  return racePath_;
}

void RaceManager::UpdateRubberBand() {
  const RacePath& path = MeasuredPath();
  auto finished = [&](const CarRef& c) {
    return std::find(raceWinners.begin(), raceWinners.end(), c) != raceWinners.end();
  };
  auto distance = [&](const Car& c) -> std::optional<double> {
    engine::Object* o = c.thisCarObject.Get();
    if (!o || path.points.size() < 2) return std::nullopt;
    return RaceDistance(c.currentLap, c.currentWaypoint, o->Position(), path);
  };
  std::optional<double> player = myCar && !finished(myCar) ? distance(*myCar) : std::nullopt;
  // The field moves as one: every computer car takes the catch-up of the leading one's gap to the player, so
  // the cars behind it keep the places and the gaps their cars and drivers give them instead of each being
  // pulled to the player.
  std::optional<double> leader;
  for (const CarRef& c : raceCars)
    if (c->carType == Car::UserType::AI && !finished(c))
      if (auto d = distance(*c); d && (!leader || *d > *leader)) leader = d;
  for (const CarRef& c : raceCars) {
    if (c->carType != Car::UserType::AI) continue;
    engine::Object* o = c->thisCarObject.Get();
    auto* driver = o ? o->GetComponent<engine::ComputerDriver>() : nullptr;
    if (!driver) continue;
    auto own = driverSkill_.find(c.get());
    const float base = own != driverSkill_.end() ? own->second : computerSkill_;
    const bool racing = player && leader && !finished(c);
    driver->skill = racing ? RubberBandSkill(base, static_cast<float>(*leader - *player)) : base;
  }
}

void RaceManager::RaceComplete(const CarRef& car) {
  if (!car) return;
  // A car finishes once, however often it crosses the line afterwards.
  if (std::find(raceWinners.begin(), raceWinners.end(), car) != raceWinners.end()) return;
  raceWinners.push_back(car);
  raceWinnerSeconds.push_back(raceUI ? raceUI->SecondsSinceGreen() : 0);
  engine::Object* carObject = car->thisCarObject.Get();
  auto* driver = carObject ? carObject->GetComponent<engine::ComputerDriver>() : nullptr;
  if (car->carType == Car::UserType::AI && driver) {
    // Out of the way of the cars still racing: its driver pulls off the line, stops at the side of the
    // road and switches the control off there.
    driver->PullOver();
  } else if (auto* controller = ControllerOf(*car)) {
    controller->controllable = false;
  }
  // Only the player's finish ends the race for the player.
  if (car->carType == Car::UserType::AI) return;
  // The race stays as it finished behind the result panel: the lap state is cleared when the player leaves
  // the race or a new one starts, not here.
  if (raceWinners.size() == 1) {
    if (raceUI) raceUI->ShowWonPanel();
  } else {
    myCarEndPosition = static_cast<int32_t>(raceWinners.size());
    if (raceUI) raceUI->ShowLostPanel();
  }
}

std::vector<FieldPlace> RaceManager::Field() const {
  return FieldOrder(raceWinners, raceWinnerSeconds, RankCars(raceCars));
}

// ---- controls, nitro, reset, cameras ----

void RaceManager::FitControlsToScreen() {
  // The touch pedals' split: left and right halves, the bottom third.
  halfX = engine().screenWidth() / 2;
  halfY = engine().screenHeight() / 3;
}

void RaceManager::Controls() {
  // A phone turned or a window resized mid-race: the zones follow the screen the fingers touch now.
  FitControlsToScreen();
  engine::CarController* controller = myCarController.Get();
  if (!controller) return;
  const engine::Input& in = engine().input();
  Pedals p;
  float steering = 0;
  if (steerSettings.mode == SteerSettings::Mode::Buttons) {
    ButtonControls c = ButtonControlsFor(in.pointers, engine().screenWidth(), halfY, pointerZones_);
    p = c.pedals;
    steering = c.steering;
    // The arrow keys steer too, while held.
    if (in.KeyHeld("left") || in.KeyHeld("a")) steering = -1;
    if (in.KeyHeld("right") || in.KeyHeld("d")) steering = 1;
  } else {
    p = PedalsForPointers(in.pointers, halfX, halfY, pointerPedals_);
    steering = TiltSteering(in.acceleration.x, steerSettings);
  }
  // Keys and triggers, while held, take the pedals over from the touch zones.
  bool gasKey = GasKeyHeld(in), brakeKey = BrakeKeyHeld(in);
  if (gasKey || brakeKey) p = Pedals{gasKey ? 1.0f : 0.0f, brakeKey ? 1.0f : 0.0f, 0};
  p = AutoAccelerate(p, steerSettings.autoAccelerate);
  p = Unstuck(p, controller->forwardSpeed(), engine().clock().gameDelta, controller->controllable, unstuck_);
  // Backing off, the nose swings away from what it hit.
  if (unstuck_.reversing()) steering = -steering;
  controller->gas = p.gas;
  controller->brake = p.brake;
  controller->handbrake = p.handbrake;
  controller->steering = steering;
}

void RaceManager::ApplyPlayerSettings() { steerSettings = SteerSettingsFrom(PlayerSettings::Load(engine())); }

void RaceManager::NOS() {
  if (!raceUI || !raceUI->isNOSOn) return;
  // One line per burn, at its first step: a line per physics step would be most of the log.
  if (!nitroLineWritten_) engine().log().Debug("Adding nitro power of " + FloatText(currentNitroPower));
  nitroLineWritten_ = true;
  engine::Object* car = playerCarObject.Get();
  auto* body = car ? car->GetComponent<engine::RigidBody>() : nullptr;
  if (!body) return;
  // The push drives the car along the road: none while it is off the ground (a kerb or a bank has thrown
  // it), and never up its own nose, which a kerb tips skywards.
  auto* controller = myCarController.Get();
  if (controller && controller->groundedWheels() < kNitroGroundedWheels) return;
  engine::Vec3 forward = car->Rotation().Rotate({0, 0, 1});
  forward.y = std::min(forward.y, 0.0f);
  if (engine::Length(forward) < 1e-3f) return;
  body->AddForce(engine::Normalize(forward) * currentNitroPower, engine::ForceMode::Impulse);
}

void RaceManager::NOSOn() {
  nitroLineWritten_ = false;
  engine::Object* car = playerCarObject.Get();
  engine::Object* nos = car ? car->FindChild(names::kNitroFlames) : nullptr;
  if (nos) {
    if (auto* flame = nos->GetComponent<NitroFlame>()) flame->push = currentNitroPower;
    nos->SetActive(true);
  } else
    engine().log().Error("The player's car has no NOS object");
  // The view kicks out as the boost fires.
  if (engine::ChaseCamera* camera = vehicleCamera.Get()) camera->Kick();
}

void RaceManager::NOSOff() {
  engine::Object* car = playerCarObject.Get();
  engine::Object* nos = car ? car->FindChild(names::kNitroFlames) : nullptr;
  if (nos)
    nos->SetActive(false);
  else
    engine().log().Error("The player's car has no NOS object");
}

void RaceManager::ResetCar() {
  engine::Object* car = playerCarObject.Get();
  if (!car || !myCar) return;
  engine::Vec3 position = car->Position();
  const engine::Object* face = nullptr;
  int32_t cw = myCar->currentWaypoint;
  if (cw != 0 && cw != -1) {
    // Back to the last waypoint passed, facing the next one.
    if (engine::Object* wp = engine().Find(names::WaypointName(cw))) {
      position = wp->Position();
      bool hasNext = cw + 1 < static_cast<int32_t>(waypoints.size());
      face = engine().Find(names::WaypointName(hasNext ? cw + 1 : 0));
    } else {
      engine().log().Error("No waypoint named Waypoint " + std::to_string(cw) + " to reset the car to");
    }
  }
  // Speed and spin are left alone.
  position.y += 3;
  PlaceCar(*car, position, face);
}

void RaceManager::ChangeCamera() {
  currentCamera = NextCamera(currentCamera);
  if (!vehicleCamera) return;
  CameraFraming f = CameraFramingFor(currentCamera);
  vehicleCamera->distance = f.distance;
  vehicleCamera->height = f.height;
  vehicleCamera->lookHeight = f.lookHeight;
}

void RaceManager::EnableAllCars() {
  for (auto& c : raceCars)
    if (auto* controller = ControllerOf(*c)) controller->controllable = true;
  if (myCarController) myCarController->controllable = true;
}

void RaceManager::DisableCar(engine::CarController& controller) { controller.controllable = false; }

void RaceManager::DisableAllCars() {
  for (auto& c : raceCars)
    if (auto* controller = ControllerOf(*c)) controller->controllable = false;
  if (myCarController) myCarController->controllable = false;
}

void RaceManager::ResetAllCars() {
  for (auto& c : raceCars) c->ResetLapState();
}

}  // namespace kalo
