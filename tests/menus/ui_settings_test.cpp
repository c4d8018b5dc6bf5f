/*
 * Presses the settings panel's buttons in a MenuWorld and checks that the stored value, the row's
 * label and the MusicManager change together. The last test skips the panel and loads
 * PlayerSettings straight from a store holding a bad value.
 */
#include "menus/ui_settings.h"

#include <gtest/gtest.h>

#include "menu_test_world.h"
#include "services/music_manager.h"

namespace kalo {
namespace {
using testing::MenuWorld;

engine::Label& Value(MenuWorld& w, const std::string& row) {
  return *w.At("Settings/Window/Row_" + row + "/Button/Text")->GetComponent<engine::Label>();
}

TEST(UI_Settings, TheMusicSwitchIsStoredTellsThePlayerAndStaysApartFromTheSound) {
  MenuWorld w;
  auto* settings = w.e.FindComponents<UI_Settings>(true).front();
  settings->Open();
  w.Frames(1);
  EXPECT_EQ(Value(w, "Music").text, "ON");
  ASSERT_TRUE(MusicManager::instance.Get());
  w.Press("Settings/Window/Row_Music/Button");
  // The default of -1 tells a stored 0 from a key that was never written.
  EXPECT_EQ(w.e.settings().GetInt("Kalo_Music", -1), 0);
  EXPECT_EQ(Value(w, "Music").text, "OFF");
  EXPECT_FALSE(MusicManager::instance->enabled());
  // The sound switch off and on again leaves the music off.
  w.Press("Settings/Window/Row_Sound/Button");
  w.Press("Settings/Window/Row_Sound/Button");
  EXPECT_EQ(Value(w, "Sound").text, "ON");
  EXPECT_EQ(Value(w, "Music").text, "OFF");
  EXPECT_FALSE(MusicManager::instance->enabled());
  // Opened again, the panel shows what is stored; on again, the theme plays.
  settings->Close();
  // Reopening must not fall back to the ON shown at first, since the stored value is still 0.
  settings->Open();
  EXPECT_EQ(Value(w, "Music").text, "OFF");
  w.Press("Settings/Window/Row_Music/Button");
  EXPECT_EQ(w.e.settings().GetInt("Kalo_Music", -1), 1);
  EXPECT_TRUE(MusicManager::instance->enabled());
  EXPECT_EQ(MusicManager::instance->current(), "menu");
}

TEST(UI_Settings, AStoredMusicValueOutOfRangeReadsAsOnWithOneErrorLine) {
  MenuWorld w({.save = [](engine::SettingsStore& s) { s.SetInt("Kalo_Music", 5); }});
  // Starts once the world is built, so only errors logged by the Load below are counted.
  engine::LogCapture log(w.e.log());
  PlayerSettings s = PlayerSettings::Load(w.e);
  EXPECT_EQ(s.music, 1);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
}

}  // namespace
}  // namespace kalo
