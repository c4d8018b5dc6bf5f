#include "content/content.h"

#include "content/content_assets.h"
#include "content/menu_scene.h"
#include "content/race_template.h"
#include "platform/engine/engine.h"

namespace content {

void RegisterGame(engine::Engine& engine) {
  // Scene order: the menu first, then the tracks.
  engine.RegisterScene(kMenuSceneName, BuildMenuScene);
  RegisterRaceTemplate(engine);
  RegisterContent(engine);
}

}  // namespace content
