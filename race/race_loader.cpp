/*
 * Instantiates the race template on creation and activates the result.
 */
#include "race/race_loader.h"

namespace kalo {

void RaceLoader::OnCreate() {
  if (engine::Object* race = engine().Instantiate(kRaceTemplate)) race->SetActive(true);
}

}  // namespace kalo
