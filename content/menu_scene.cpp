#include "content/menu_scene.h"

#include "data/game.h"
#include "data/game_data.h"
#include "platform/engine/engine.h"

namespace content {

void BuildMenuScene(engine::Engine& e) {
  // The game's persistent objects first, in start-up order: the catalog exists before the profile loads.
  e.CreateObject("GameData").AddComponent<kalo::GameData>();
  e.CreateObject("GAME").AddComponent<kalo::GAME>();
}

}  // namespace content
