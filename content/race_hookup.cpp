/*
 * Attaches the race loader component to the object the caller passes in.
 */
#include "content/race_hookup.h"

#include "platform/engine/object.h"
#include "race/race_loader.h"

namespace content {

void AddRaceLoader(engine::Object& object) { object.AddComponent<kalo::RaceLoader>(); }

}  // namespace content
