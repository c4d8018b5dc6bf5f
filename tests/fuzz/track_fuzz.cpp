// Arbitrary bytes as a track file: the reader either refuses them with one error naming the file, or the
// track they describe builds into a scene. Neither may crash or hang.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "content/track_data.h"
#include "content/track_scene.h"
#include "data/object_names.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  content::TrackParseResult parsed = content::ParseTrack("fuzz.txt", text);
  if (!parsed.ok()) {
    if (parsed.error.find("fuzz.txt") == std::string::npos) std::abort();
    return 0;
  }
  engine::Engine e;
  engine::PhysicsWorld::Install(e);
  e.RegisterScene("Fuzz", [&](engine::Engine& en) { content::BuildTrack(en, *parsed.track); });
  e.LoadScene(0);
  e.Tick(1.0f / 60);
  if (!e.Find(kalo::names::kWaypointsContainer) || !e.Find(kalo::names::kStartPositions)) std::abort();
  return 0;
}
