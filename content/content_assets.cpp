#include "content/content_assets.h"

#include "content/track_scene.h"
#include "platform/engine/engine.h"

namespace content {

void RegisterContent(engine::Engine& engine) {
  RegisterTrackScenes(engine);
}

}  // namespace content
