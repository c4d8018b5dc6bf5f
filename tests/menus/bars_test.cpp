#include <gtest/gtest.h>

#include "menus/number_format.h"
#include "menus/ui_car_selection.h"
#include "menus/ui_level_selection.h"
#include "tests/menus/menu_test_world.h"

namespace kalo::testing {
namespace {

struct BarState {
  bool moreGames, leaderboard, rate, back, sound, buyCar, race;
};

BarState Bar(const MenuWorld& w) {
  auto shown = [&](const char* name) { return w.Shown(std::string(kBar) + name); };
  return {shown("Button_MoreGames"), shown("Button_Leaderboard"), shown("Button_Rate"), shown("Button_Back"),
          shown("Button_Sound"),     shown("Button_BuyCar"),      shown("Button_Race")};
}

void ExpectBar(const MenuWorld& w, BarState want, const char* step) {
  BarState got = Bar(w);
  EXPECT_EQ(got.moreGames, want.moreGames) << step << ": more games";
  EXPECT_EQ(got.leaderboard, want.leaderboard) << step << ": leaderboard";
  EXPECT_EQ(got.rate, want.rate) << step << ": rate";
  EXPECT_EQ(got.back, want.back) << step << ": back";
  EXPECT_EQ(got.sound, want.sound) << step << ": sound";
  EXPECT_EQ(got.buyCar, want.buyCar) << step << ": buy car";
  EXPECT_EQ(got.race, want.race) << step << ": race";
}

std::vector<PANELNAME> Stack(const MenuWorld& w) {
  std::vector<PANELNAME> out;
  for (auto& p : w.ui().panelStack) out.push_back(*UIManager::FromName(p->name()));
  return out;
}

// The way into a race and back out, pressing the bar's buttons, with the stack and the bar after each step.
TEST(MenuFlow, RaceAndBackButtonsWalkThePanelsAndSetTheBar) {
  MenuWorld w({.save = [](engine::SettingsStore& s) { s.SetString("Kalo_CarsOwned", "0,"); }});
  using P = PANELNAME;
  EXPECT_EQ(Stack(w), (std::vector<P>{P::PANEL_MAIN}));
  // The game has no page of other games: no more-games button anywhere.
  ExpectBar(w, {false, false, true, false, true, false, true}, "scene loaded");

  w.Press(std::string(kBar) + "Button_Race");
  EXPECT_EQ(Stack(w), (std::vector<P>{P::PANEL_MAIN, P::PANEL_CARSELECTION}));
  EXPECT_TRUE(w.Shown("Canvas/PANEL_CARSELECTION"));
  EXPECT_FALSE(w.Shown("Canvas/PANEL_MAIN"));
  ExpectBar(w, {false, false, true, true, true, false, true}, "car selection, owned car");

  // A locked car in view shows the buy button with its price.
  w.Press("Canvas/PANEL_CARSELECTION/Button_Next");
  ExpectBar(w, {false, false, true, true, true, true, true}, "car selection, locked car");
  EXPECT_EQ(w.At(std::string(kBar) + "Button_BuyCar/Text_Price")->GetComponent<engine::Label>()->text, "5,000");

  // The buy button leaves with the car it would buy.
  w.Press(std::string(kBar) + "Button_Race");
  EXPECT_EQ(Stack(w), (std::vector<P>{P::PANEL_MAIN, P::PANEL_CARSELECTION, P::PANEL_LEVELSELECTION}));
  ExpectBar(w, {false, false, true, true, true, false, true}, "level selection, unlocked level");
  int coins = w.game().user.coins;
  w.bottom().buttonBuyCar->Click();  // even a press that reached it would buy nothing here
  EXPECT_EQ(w.game().user.coins, coins);
  w.Press("Canvas/PANEL_LEVELSELECTION/Button_Next");
  ExpectBar(w, {false, false, true, true, true, false, false}, "level selection, locked level");

  w.Press(std::string(kBar) + "Button_Back");
  EXPECT_EQ(Stack(w), (std::vector<P>{P::PANEL_MAIN, P::PANEL_CARSELECTION}));
  // Back on the car selection: opened anew on the current car (owned), and the race button is back.
  ExpectBar(w, {false, false, true, true, true, true, true}, "back to car selection");

  w.Press(std::string(kBar) + "Button_Back");
  EXPECT_EQ(Stack(w), (std::vector<P>{P::PANEL_MAIN}));
  ExpectBar(w, {false, true, true, false, true, false, true}, "back to main");
}

TEST(MenuFlow, RaceButtonOnAnUnlockedLevelLoadsItsTrack) {
  MenuWorld w({.save = [](engine::SettingsStore& s) { s.SetInt("isLevel1Unlocked", 1); }});
  w.Press(std::string(kBar) + "Button_Race");
  w.Press(std::string(kBar) + "Button_Race");
  w.Press("Canvas/PANEL_LEVELSELECTION/Button_Next");  // level 2 of the career races on track 1
  EXPECT_EQ(w.e.settings().GetInt("Kalo_TrackNumber", -1), 1);
  w.Press(std::string(kBar) + "Button_Race");
  EXPECT_EQ(w.e.sceneName(), "Track1");
  EXPECT_EQ(UIManager::instance.Get(), nullptr);
  EXPECT_NE(GAME::instance.Get(), nullptr);  // the profile survives the scene change
}

TEST(MenuFlow, APopupTakesEveryPressButItsOwnAndTheRaceButtonClosesIt) {
  MenuWorld w;
  w.Press("Canvas/PANEL_TOP/Button_Avatar");
  EXPECT_EQ(w.current(), PANELNAME::PANEL_AVATARSELECTION);
  EXPECT_TRUE(w.Shown("Canvas/PANEL_MAIN"));
  // The bars and the panel lie under the popup's shade: neither the shop nor the race can be pressed.
  for (const char* path : {"Canvas/PANEL_TOP/Coins/Button_Shop", "Canvas/PANEL_TOP/Button_Avatar",
                           "Canvas/PANEL_BOTTOM/Button_Race", "Canvas/PANEL_BOTTOM/Button_Sound"}) {
    engine::Object* b = w.At(path);
    EXPECT_EQ(w.e.widgets().ButtonAt(w.e.widgets().ScreenRect(*b).Center()), nullptr) << path;
  }
  // The race button's own work, were it reached, leaves one full-screen panel and no popup behind.
  w.bottom().Button_Race_Clicked();
  EXPECT_EQ(Stack(w), (std::vector<PANELNAME>{PANELNAME::PANEL_MAIN, PANELNAME::PANEL_CARSELECTION}));
  EXPECT_FALSE(w.Shown("Canvas/PANEL_AVATARSELECTION"));
  w.Frames(1);  // the back button it showed takes its place
  w.Press(std::string(kBar) + "Button_Back");
  EXPECT_EQ(Stack(w), (std::vector<PANELNAME>{PANELNAME::PANEL_MAIN}));
  EXPECT_TRUE(w.Shown("Canvas/PANEL_MAIN"));
}

TEST(MenuFlow, PopupOpenersAndCloseButtonsOpenOnceAndStepBack) {
  MenuWorld w;
  w.Press("Canvas/PANEL_TOP/Coins/Button_Shop");
  w.ui().OpenPanel(PANELNAME::PANEL_SHOP, true);  // already open: not stacked twice
  EXPECT_EQ(w.ui().panelStack.size(), 2u);
  EXPECT_EQ(w.current(), PANELNAME::PANEL_SHOP);
  w.Press("Canvas/PANEL_SHOP/Window/Button_Close");
  EXPECT_EQ(w.current(), PANELNAME::PANEL_MAIN);
  EXPECT_FALSE(w.Shown("Canvas/PANEL_SHOP"));
  w.Press("Canvas/PANEL_TOP/Button_Avatar");
  w.Press("Canvas/PANEL_AVATARSELECTION/Window/Button_Close");
  EXPECT_EQ(w.current(), PANELNAME::PANEL_MAIN);
}

TEST(BottomBar, SoundButtonTwiceRestoresPictureAndSwitch) {
  MenuWorld w;
  auto* image = w.At(std::string(kBar) + "Button_Sound/Icon")->GetComponent<engine::Image>();
  EXPECT_EQ(image->picture, "UI/SoundOn");
  w.Press(std::string(kBar) + "Button_Sound");
  EXPECT_EQ(image->picture, "UI/SoundOff");
  EXPECT_EQ(w.e.settings().GetInt("Kalo_SoundEnabled", -1), 0);
  EXPECT_TRUE(w.e.audio().paused);
  w.Press(std::string(kBar) + "Button_Sound");
  EXPECT_EQ(image->picture, "UI/SoundOn");
  EXPECT_EQ(w.e.settings().GetInt("Kalo_SoundEnabled", -1), 1);
  EXPECT_FALSE(w.e.audio().paused);
}

TEST(BottomBar, SoundTheBrowserWillNotStartShowsOffUntilItPlays) {
  MenuWorld w;
  auto* image = w.At(std::string(kBar) + "Button_Sound/Icon")->GetComponent<engine::Image>();
  w.e.audio().blocked = true;
  w.Frames(1);
  EXPECT_EQ(image->picture, "UI/SoundOff");
  w.e.audio().blocked = false;
  w.Frames(1);
  EXPECT_EQ(image->picture, "UI/SoundOn") << "the player's choice was left as it was";
}

TEST(BottomBar, ButtonsPlayTheClick) {
  MenuWorld w;
  size_t before = w.e.audio().history().size();
  w.Press(std::string(kBar) + "Button_Rate");
  ASSERT_EQ(w.e.audio().history().size(), before + 1);
  EXPECT_EQ(w.e.audio().history().back(), "Sounds/click");
}

TEST(BottomBar, LinkButtonsShowOnlyWithAConfiguredPageAndOpenIt) {
  const std::string rate = "https://example.org/rate", more = "https://example.org/games";
  {
    MenuWorld w({.config = GameConfig{rate, more, "https://example.org/store"}});
    w.e.requests().linksToOpen.clear();
    w.Press(std::string(kBar) + "Button_Rate");
    w.Press(std::string(kBar) + "Button_MoreGames");
    EXPECT_EQ(w.e.requests().linksToOpen, (std::vector<std::string>{rate, more}));
  }

  // Without a page (or with something that is no web address) there is no button to press.
  MenuWorld bare({.config = GameConfig{"", "not a link", ""}});
  EXPECT_FALSE(bare.Shown(std::string(kBar) + "Button_Rate"));
  EXPECT_FALSE(bare.Shown(std::string(kBar) + "Button_MoreGames"));
  bare.Press(std::string(kBar) + "Button_Race");
  EXPECT_FALSE(bare.Shown(std::string(kBar) + "Button_Rate")) << "the car selection shows no rate button either";
  bare.Frames(1);
  bare.Press(std::string(kBar) + "Button_Back");
  EXPECT_FALSE(bare.Shown(std::string(kBar) + "Button_Rate"));
  EXPECT_FALSE(bare.Shown(std::string(kBar) + "Button_MoreGames"));
}

TEST(BottomBar, TheLinksAreTheGamesAndOutliveThePlayersSave) {
  MenuWorld w;
  ASSERT_FALSE(w.data().rateLink.empty());
  w.e.settings().DeleteAll();
  w.e.LoadScene(0);
  w.Frames(2);
  EXPECT_FALSE(w.data().rateLink.empty());
  EXPECT_TRUE(w.Shown(std::string(kBar) + "Button_Rate"));
}

TEST(BottomBar, LeaderboardButtonShowsTheOverlayUntilClosed) {
  MenuWorld w;
  w.bottom().ShowButtons();  // the bar hides the leaderboard button when it starts
  w.Press(std::string(kBar) + "Button_Leaderboard");
  EXPECT_EQ(w.games->timesShown(), 1);
  ASSERT_NE(w.games->overlay(), nullptr);
  w.Press("Leaderboard Overlay/Window/Close");
  EXPECT_EQ(w.games->overlay(), nullptr);
}

TEST(TopBar, ShowsCoinsInGroupsOfThreeAndTheAvatarPicture) {
  MenuWorld w({.save = [](engine::SettingsStore& s) {
    s.SetInt("Kalo_Coins", 1500000);
    s.SetString("Kalo_AvatarsOwned", "0,3,");
    s.SetInt("Kalo_Avatar", 3);
  }});
  EXPECT_EQ(w.top().textCoins->text, "1,500,000");
  EXPECT_EQ(w.top().imageAvatar->picture, "Avatars/3");
}

TEST(TopBar, VideoButtonShowsWhileAVideoIsReadyAndPaysOnce) {
  MenuWorld w;
  EXPECT_FALSE(w.Shown("Canvas/PANEL_TOP/Button_Video")) << "no video: no button that does nothing";
  w.ads->settings.rewardedVideos = true;
  w.Frames(1);
  ASSERT_TRUE(w.Shown("Canvas/PANEL_TOP/Button_Video"));
  w.Press("Canvas/PANEL_TOP/Button_Video");
  EXPECT_EQ(w.ads->videosShown(), 1);
  EXPECT_EQ(w.game().user.coins, 2600);
  EXPECT_EQ(w.e.settings().GetInt("Kalo_Coins", 0), 2600);
  EXPECT_EQ(w.top().textCoins->text, "2,600");
  w.ads->settings.rewardedVideos = false;
  w.Frames(1);
  EXPECT_FALSE(w.Shown("Canvas/PANEL_TOP/Button_Video"));
  w.top().ButtonVideo();  // pressed as it goes: nothing plays, nothing is paid
  EXPECT_EQ(w.game().user.coins, 2600);
}

TEST(NumberFormat, GroupsDigitsInThrees) {
  struct Case {
    int64_t value;
    const char* text;
  } cases[] = {{0, "0"},
               {999, "999"},
               {1000, "1,000"},
               {50000, "50,000"},
               {1500000, "1,500,000"},
               {-1234, "-1,234"},
               {2147483647, "2,147,483,647"},
               {INT64_MIN, "-9,223,372,036,854,775,808"}};
  for (auto& c : cases) EXPECT_EQ(FormatN0(c.value), c.text);
}

TEST(MenuKeys, EscapeClosesTheDialogThenThePopupThenStepsBack) {
  MenuWorld w({.store = [] {
    engine::services::LocalStoreSettings s;
    s.initializeDelaySeconds = 0.05f;
    s.confirmInDialog = true;
    return s;
  }()});
  w.Seconds(0.2f);  // the store has connected
  auto escape = [&] {
    w.e.input().ReleaseKey("escape");
    w.Frames(2);
  };
  // The store's dialog over the shop over the main panel: each Escape closes the topmost.
  w.Press("Canvas/PANEL_TOP/Coins/Button_Shop");
  w.Press("Canvas/PANEL_SHOP/Window/Button_Package0");
  ASSERT_NE(w.store->dialog(), nullptr);
  escape();
  EXPECT_EQ(w.store->dialog(), nullptr);
  EXPECT_EQ(w.current(), PANELNAME::PANEL_SHOP);
  escape();
  EXPECT_EQ(w.current(), PANELNAME::PANEL_MAIN);

  w.Press(std::string(kBar) + "Button_Race");
  EXPECT_EQ(w.current(), PANELNAME::PANEL_CARSELECTION);
  w.Press("Canvas/PANEL_TOP/Coins/Button_Shop");
  EXPECT_EQ(w.current(), PANELNAME::PANEL_SHOP);
  escape();
  EXPECT_FALSE(w.Shown("Canvas/PANEL_SHOP"));
  EXPECT_EQ(w.current(), PANELNAME::PANEL_CARSELECTION);
  escape();
  EXPECT_EQ(w.current(), PANELNAME::PANEL_MAIN);
  escape();  // nothing to go back to: the main panel stays
  EXPECT_EQ(w.current(), PANELNAME::PANEL_MAIN);
}

}  // namespace
}  // namespace kalo::testing
