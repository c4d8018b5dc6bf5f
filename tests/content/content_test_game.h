// The whole game's content in an engine set up as the headless game sets itself up (a store in memory,
// the local advert stand-in, the desktop services), with the menu scene loaded and its first frame run.
#pragma once

#include <memory>

#include "content/content.h"
#include "platform/backends/desktop/desktop.h"
#include "platform/engine/engine.h"
#include "platform/engine/settings.h"
#include "platform/physics/physics.h"
#include "platform/services/ads.h"

namespace content::testing {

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

}  // namespace content::testing
