/*
 * Runs the content registrars in turn, handing pictures and clips only the engine's resources.
 */
#include "content/content_assets.h"

#include "content/cars.h"
#include "content/pictures.h"
#include "content/sounds.h"
#include "content/track_scene.h"
#include "platform/engine/engine.h"

namespace content {

void RegisterContent(engine::Engine& engine) {
  // RegisterGame adds the menu scene before this runs, so tracks come after it.
  RegisterTrackScenes(engine);
  RegisterCarTemplates(engine);
  RegisterPictures(engine.resources());
  RegisterClips(engine.resources());
}

}  // namespace content
