/*
 * Drives the level browser of a headless menu by pressing its buttons, then compares the panel,
 * the Race button and the stored Kalo_ keys. Browsing moves the panel at once, but the stored
 * selection follows only onto unlocked levels, so the two can differ. Unlock flags go in through
 * the save callback, which runs before the menu scene loads. Levels are counted from 0 in code and
 * keys, and from 1 in titles.
 */
#include "menus/ui_level_selection.h"

#include <gtest/gtest.h>

#include "tests/menus/menu_test_world.h"

namespace kalo::testing {
namespace {

constexpr const char* kPanel = "Canvas/PANEL_LEVELSELECTION/";

struct LevelWorld : MenuWorld {
  explicit LevelWorld(MenuWorldOptions o = {}) : MenuWorld(std::move(o)) {
    // The level panel lies two steps from the main panel, both taken with the same bar button.
    // Going back once and pressing it once, as the reopening test does, repeats only the second
    // step.
    Press(std::string(kBar) + "Button_Race");
    Press(std::string(kBar) + "Button_Race");
  }
  UI_LevelSelection& panel() const { return *e.FindComponent<UI_LevelSelection>(); }
  std::string text(const char* label) const {
    return At(std::string(kPanel) + "Card/Info/" + label)->GetComponent<engine::Label>()->text;
  }
  bool locked() const { return Shown(std::string(kPanel) + "Card/Image_Track/Image_Locked"); }
  bool raceShown() const { return Shown(std::string(kBar) + "Button_Race"); }
  // Order is level, track, difficulty, laps. The default of -1 tells a key that was never written
  // from a stored 0.
  std::vector<int> selection() {
    auto& s = e.settings();
    return {s.GetInt("Kalo_Level", -1), s.GetInt("Kalo_TrackNumber", -1), s.GetInt("Kalo_Difficulty", -1),
            s.GetInt("Kalo_TotalLaps", -1)};
  }
};

TEST(LevelSelection, FreshProfileStoresLevelOneAndLocksLevelTwo) {
  LevelWorld w;
  EXPECT_EQ(w.panel().currentLevel, 0);
  EXPECT_FALSE(w.locked());
  EXPECT_TRUE(w.raceShown());
  EXPECT_EQ(w.selection(), (std::vector<int>{0, 0, 1, 2}));
  EXPECT_EQ(w.At(std::string(kPanel) + "Card/Image_Track")->GetComponent<engine::Image>()->picture,
            "TrackThumbnails/0");
  w.Press(std::string(kPanel) + "Button_Next");
  EXPECT_EQ(w.panel().currentLevel, 1);
  EXPECT_TRUE(w.locked());
  EXPECT_FALSE(w.raceShown());
  EXPECT_EQ(w.selection(), (std::vector<int>{0, 0, 1, 2}));  // still the last unlocked level's
  EXPECT_EQ(w.text("Text_Title"), "LEVEL 2");
}

TEST(LevelSelection, OnlyAStoredOneUnlocks) {
  struct Case {
    int stored;
    bool unlocked;
  } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
  for (auto c : cases) {
    LevelWorld w({.save = [c](engine::SettingsStore& s) { s.SetInt("isLevel3Unlocked", c.stored); }});
    // Levels 1 and 2 have no unlock flag here, so the presses also show that browsing passes
    // through locked levels. With level 3 locked too, the selection stays at level 0.
    for (int i = 0; i < 3; ++i) w.Press(std::string(kPanel) + "Button_Next");
    EXPECT_EQ(w.locked(), !c.unlocked) << c.stored;
    EXPECT_EQ(w.raceShown(), c.unlocked) << c.stored;
    EXPECT_EQ(w.selection()[0], c.unlocked ? 3 : 0) << c.stored;
    if (c.unlocked) {
      EXPECT_EQ(w.selection(), (std::vector<int>{3, 2, 4, 2}));
    }
  }
}

TEST(LevelSelection, TheRaceButtonRacesTheLevelShownEvenWhenTheStoreHoldsAnother) {
  // An old choice in the store, and a store that cannot record the new one: the race is still level 1.
  LevelWorld w({.save = [](engine::SettingsStore& s) {
    s.SetInt("isLevel4Unlocked", 1);
    s.SetInt("Kalo_Level", 4);
    s.SetInt("Kalo_TrackNumber", 3);
  }});
  static_cast<engine::MemorySettingsStore&>(w.e.settings()).SetNotSaving("the disk is full");
  // The panel opens on the stored level; the player browses back to level 1.
  while (w.panel().currentLevel > 0) w.Press(std::string(kPanel) + "Button_Previous");
  ASSERT_EQ(w.panel().currentLevel, 0);
  // Browsing to level 0 may have changed these keys in memory, so the old choice is put back by
  // hand. The store now contradicts the panel, and reading the race from it would give level 4 on
  // track 3.
  w.e.settings().SetInt("Kalo_Level", 4);
  w.e.settings().SetInt("Kalo_TrackNumber", 3);
  GAME::RaceSelection chosen = GAME::RaceToSetUp(w.e);
  EXPECT_EQ(chosen.level, 0);
  EXPECT_EQ(chosen.trackNumber, 0);
  w.Press(std::string(kBar) + "Button_Race");
  w.Frames(1);
  EXPECT_EQ(w.e.sceneName(), "Track0");
}

TEST(LevelSelection, BrowsingWrapsAndLabelsFollowTheLevel) {
  LevelWorld w({.save = [](engine::SettingsStore& s) { s.SetInt("isLevel49Unlocked", 1); }});
  // The bar is filled to difficulty / 20: level 0 has difficulty 1, giving 0.05, and level 49 has
  // difficulty 20, giving 1.
  EXPECT_FLOAT_EQ(w.At(std::string(kPanel) + "Card/Info/Difficulty/Fill")->GetComponent<engine::Image>()->fillAmount,
                  0.05f);
  w.Press(std::string(kPanel) + "Button_Previous");
  EXPECT_EQ(w.panel().currentLevel, 49);
  EXPECT_EQ(w.text("Text_Title"), "LEVEL 50");
  EXPECT_EQ(w.At(std::string(kPanel) + "Card/Info/Reward/Text_Reward")->GetComponent<engine::Label>()->text, "50,000");
  EXPECT_EQ(w.text("Text_TotalLaps"), "TOTAL LAPS: 5");
  EXPECT_EQ(w.text("Text_Opponents"), "OPPONENTS: 10");
  EXPECT_FLOAT_EQ(w.At(std::string(kPanel) + "Card/Info/Difficulty/Fill")->GetComponent<engine::Image>()->fillAmount,
                  1);
  EXPECT_EQ(w.selection(), (std::vector<int>{49, 4, 20, 5}));
  // Level 48 has no unlock flag, yet its labels are still filled in. The two steps forward below
  // go 48, 49, 0 and so cross the end of the list.
  w.Press(std::string(kPanel) + "Button_Previous");
  EXPECT_EQ(w.text("Text_TotalLaps"), "TOTAL LAPS: 7");
  w.panel().NextLevel();
  w.panel().NextLevel();
  EXPECT_EQ(w.panel().currentLevel, 0);
}

TEST(LevelSelection, ReopeningShowsTheLevelBrowsedLast) {
  LevelWorld w;
  w.Press(std::string(kPanel) + "Button_Next");
  w.Press(std::string(kBar) + "Button_Back");
  w.Press(std::string(kBar) + "Button_Race");
  // Level 1 is locked and was never stored, so this place comes from the panel's own memory and
  // not from Kalo_Level, which still holds 0.
  EXPECT_EQ(w.panel().currentLevel, 1);
  EXPECT_FALSE(w.raceShown());
}

TEST(LevelSelection, OpensOnTheLevelJustRacedOrTheNextAfterAWin) {
  struct Case {
    int lastRaced;
    bool won;
    int stored;
    int opens;
  } cases[] = {
      {-1, false, 0, 0},   // a first run
      {-1, false, 7, 7},   // a returning player, on the level selected last time
      {-1, false, 50, 0},  // a stored level the catalog does not have
      {4, false, 9, 4},    // lost: the same level again
      {4, true, 4, 5},     // won: the next one
      {49, true, 49, 49},  // won the last level: there is no next
  };
  for (auto& c : cases)
    EXPECT_EQ(UI_LevelSelection::StartLevel(c.lastRaced, c.won, c.stored, 50), c.opens)
        << c.lastRaced << (c.won ? " won" : " lost") << ", stored " << c.stored;

  // Back from a race won on level 3, the browser stands on level 4 (unlocked by the win).
  MenuWorld w({.save = [](engine::SettingsStore& s) { s.SetInt("isLevel3Unlocked", 1); }});
  // The result is set before the menu is loaded again, because GAME outlives the scene and carries
  // it to the new panel. LevelWorld would not do here, as its constructor has already opened the
  // panel.
  w.game().lastRace = {2, true};
  w.e.LoadScene(0);
  w.Frames(2);
  w.Press(std::string(kBar) + "Button_Race");
  w.Press(std::string(kBar) + "Button_Race");
  EXPECT_EQ(w.e.FindComponent<UI_LevelSelection>()->currentLevel, 3);
  EXPECT_TRUE(w.Shown(std::string(kBar) + "Button_Race"));
  EXPECT_EQ(w.e.settings().GetInt("Kalo_Level", -1), 3);
}

}  // namespace
}  // namespace kalo::testing
