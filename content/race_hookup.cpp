#include "content/race_hookup.h"

#include "platform/engine/object.h"

// The race's loader lives in race/; until a build has it, a track scene stands without a race (tests of
// the track's own contracts need nothing more).
#if __has_include("race/race_loader.h")
#include "race/race_loader.h"
#define KALO_HAS_RACE_LOADER 1
#endif

namespace content {

void AddRaceLoader(engine::Object& object) {
#ifdef KALO_HAS_RACE_LOADER
  object.AddComponent<kalo::RaceLoader>();
#else
  (void)object;
#endif
}

}  // namespace content
