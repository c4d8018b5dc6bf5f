/*
 * Checks the limits of the stored player settings by writing one key, loading the settings from
 * the engine and reading the matching field back. A value on either limit must be kept; one step
 * outside must give the default, not the nearest limit, and log a single error naming the key.
 */
#include "data/player_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace kalo {
namespace {

TEST(PlayerSettings, EachStoredValueIsTakenFromItsLowestToItsHighestAndNoFurther) {
  struct Case {
    const char* key;
    int32_t PlayerSettings::*field;
    int32_t lo, hi, def;
  } cases[] = {
      {"Kalo_SteerMode", &PlayerSettings::steerMode, 0, 1, 0},
      {"Kalo_TiltSensitivity", &PlayerSettings::tiltSensitivity, 25, 300, 100},
      {"Kalo_TiltDeadzone", &PlayerSettings::tiltDeadzone, 0, 30, 0},
      {"Kalo_TiltZero", &PlayerSettings::tiltZero, -1000, 1000, 0},
      {"Kalo_AutoAccelerate", &PlayerSettings::autoAccelerate, 0, 1, 0},
      {"Kalo_Quality", &PlayerSettings::quality, 0, 2, 2},
      {"Kalo_Music", &PlayerSettings::music, 0, 1, 1},
  };
  // For tilt sensitivity, 25 and 300 load as stored, while 24 and 301 both load as 100. A new
  // engine for each try means only the key under test is written to it.
  for (const Case& c : cases) {
    struct Stored {
      int32_t value;
      bool taken;
    } tries[] = {{c.lo, true}, {c.hi, true}, {c.lo - 1, false}, {c.hi + 1, false}};
    for (const Stored& t : tries) {
      engine::Engine e;
      e.settings().SetInt(c.key, t.value);
      engine::LogCapture log(e.log());
      PlayerSettings s = PlayerSettings::Load(e);
      std::string what = std::string(c.key) + " = " + std::to_string(t.value);
      EXPECT_EQ(s.*c.field, t.taken ? t.value : c.def) << what;
      EXPECT_EQ(log.CountContaining(c.key), t.taken ? 0 : 1) << what;
      EXPECT_EQ(log.Count(engine::LogLevel::Error), t.taken ? 0 : 1) << what;
    }
  }
}

}  // namespace
}  // namespace kalo
