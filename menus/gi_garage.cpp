/*
 * Fills the menu's showroom with one standing model per catalog car, then shows a car by moving
 * its model rather than by switching it on or off. The Show methods park the current model, look
 * the next one up by its id-based name under carsParent and return it still out of view; the
 * caller passes the result to SetActiveTrue. Models therefore have to be built before a lookup can
 * find them. The orbiting camera below works on its own, from its target's position alone.
 */
#include "menus/gi_garage.h"

#include <cmath>
#include <string>

#include "data/game.h"
#include "data/game_data.h"
#include "data/object_names.h"
#include "platform/physics/vehicle.h"

namespace kalo {

void GI_Garage::OnStart() {
  GameData* data = GameData::instance.Get();
  if (!data || !carsParent) {
    engine().log().Error("GI_Garage: no catalog or no carsParent; the showroom stays empty");
    return;
  }
  for (auto& car : data->cars) BuildModel(*car);
  currentCarObject = engine::Weak<engine::Object>(ShowCurrentCar());
  SetActiveTrue(currentCarObject.Get());
  // The spare camera goes off a second after the start, not at once.
  StartRoutine("SetCameraToUsed", 1.0f, [this] { SetCameraToUsed(); });
}

void GI_Garage::BuildModel(const Car& car) {
  engine::Engine& e = engine();
  // The template's own placement becomes the instance's placement under carsParent.
  engine::Object* instance = e.Instantiate("Cars/" + std::to_string(car.id), carsParent.Get());
  if (!instance) return;  // the engine logged the missing template
  auto* controller = instance->GetComponentInChildren<engine::CarController>();
  engine::Object* body = controller ? controller->bodyObject.Get() : nullptr;
  if (!body) {
    e.log().Error("GI_Garage: the car template Cars/" + std::to_string(car.id) + " names no body");
    e.Destroy(*instance);
    return;
  }
  // The body must leave the instance before the instance is destroyed below, or it would be
  // destroyed along with it.
  body->SetParent(carsParent.Get());
  body->localPosition = {0, 0.5f, 0};
  // Templates are named by their car's id, so the body is too.
  std::string name = instance->name();
  const std::string clone = "(Clone)";
  // The bare name is the key that the Show methods search for, so every clone mark has to go:
  // "3(Clone)" becomes "3".
  for (size_t at = name.find(clone); at != std::string::npos; at = name.find(clone)) name.erase(at, clone.size());
  body->SetName(name);
  // The showroom's models stand still.
  if (auto* lean = body->GetComponent<engine::BodyLean>()) body->RemoveComponent(*lean);
  body->SetActive(true);
  // Despite its name this only moves the body out of view; the object itself stays active.
  SetActiveFalse(body);
  e.Destroy(*instance);
}

// Parks the old model first, so even a failed lookup leaves the view empty. On failure
// currentCarObject is not cleared here, while ShowCarById sets it to whatever it found, null
// included.
engine::Object* GI_Garage::ShowCurrentCar() {
  SetActiveFalse(currentCarObject.Get());
  GAME* game = GAME::instance.Get();
  if (!game) return nullptr;
  GameData* data = GameData::instance.Get();
  myCar = data ? data->GetCarById(game->user.currentCarId) : nullptr;
  engine::Object* model = carsParent ? carsParent->FindChild(names::CarObjectName(game->user.currentCarId)) : nullptr;
  if (!model) return nullptr;
  currentCarObject = engine::Weak<engine::Object>(model);
  return model;
}

engine::Object* GI_Garage::ShowCarById(int id) {
  SetActiveFalse(currentCarObject.Get());
  GameData* data = GameData::instance.Get();
  myCar = data ? data->GetCarById(id) : nullptr;
  engine::Object* model = carsParent ? carsParent->FindChild(names::CarObjectName(id)) : nullptr;
  currentCarObject = engine::Weak<engine::Object>(model);
  return model;
}

void GI_Garage::SetActiveTrue(engine::Object* model) {
  if (model) model->localPosition = kInView;
}

void GI_Garage::SetActiveFalse(engine::Object* model) {
  if (model) model->localPosition = kOutOfView;
}

void GI_Garage::SetCameraToUsed() {
  if (auto* cam = unusedCamera.Get()) cam->SetActive(false);
}

void OrbitCamera::OnLateFrame() {
  // The remainder keeps the angle from growing without limit: 355 degrees plus 9 becomes 4.
  angleDegrees = std::fmod(angleDegrees + degreesPerSecond * engine().clock().realDelta, 360.0f);
  Place();
}

// Angle 0 lies on the target's +z side and 90 on its +x side. At the default 30 degrees and radius
// 6.5 the offset is x 3.25, z about 5.63. The position is set before LookAt because the view
// direction depends on it.
void OrbitCamera::Place() {
  engine::Object* t = target.Get();
  if (!t) return;
  engine::Vec3 centre = t->Position();
  float a = angleDegrees * engine::kDegToRad;
  object().SetPosition(centre + engine::Vec3{std::sin(a) * radius, height, std::cos(a) * radius});
  object().LookAt(centre + engine::Vec3{0, 0.5f, 0});
}

}  // namespace kalo
