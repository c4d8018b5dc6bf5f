/*
 * Hands one engine to each content registrar in turn, and between them builds the list of car
 * template paths that the blob shadow step takes.
 */
#include "content/content_assets.h"

#include "content/cars.h"
#include "content/pictures.h"
#include "content/sounds.h"
#include "content/sun_bake.h"
#include "content/track_scene.h"
#include "data/car_catalog.h"
#include "platform/engine/engine.h"

namespace content {

void RegisterContent(engine::Engine& engine) {
  RegisterTrackScenes(engine);
  RegisterCarTemplates(engine);
  std::vector<std::string> cars;
  // Must spell the path just as RegisterCarTemplates registers it: id 3 gives "Cars/3".
  for (const kalo::CarSpec& car : kalo::CarCatalog()) cars.push_back("Cars/" + std::to_string(car.id));
  GiveBlobShadows(engine.resources(), cars);
  RegisterPictures(engine.resources());
  RegisterClips(engine.resources());
}

}  // namespace content
