#include "services/social_manager.h"

#include <gtest/gtest.h>

#include "menus/ui_result_panels.h"
#include "platform/services/games_service.h"

using namespace engine;
using kalo::SocialManager;

namespace {

struct SocialFixture : ::testing::Test {
  Engine e;
  LocalShareDialog* dialog = nullptr;
  services::LocalGamesService* games = nullptr;
  void SetUp() override {
    // The engine owns the service; the fixture keeps a plain pointer, cast back to the type just
    // passed in.
    dialog = &static_cast<LocalShareDialog&>(e.SetService<ShareDialog>(std::make_unique<LocalShareDialog>(e)));
    games = &static_cast<services::LocalGamesService&>(
        e.SetService<services::GamesService>(std::make_unique<services::LocalGamesService>(e)));
    // The lambda reads both pointers when the scene loads, so the services must be set before
    // LoadScene.
    e.RegisterScene(
        "Menu", [this](Engine& en) { en.CreateObject("SocialManager").AddComponent<SocialManager>(games, dialog); });
    e.RegisterScene("Track0", [](Engine& en) { en.CreateObject("Road"); });
    e.LoadScene(0);
  }
  SocialManager& social() { return *SocialManager::instance; }
};

}  // namespace

TEST_F(SocialFixture, OneManagerPerRunAndTheShareClientStartsOnce) {
  SocialManager* first = &social();
  // Leaving the menu and coming back creates a second manager, which must give way to the first
  // without starting the share client again.
  e.LoadScene("Track0");
  e.LoadScene("Menu");
  e.Tick(1.0f / 60);
  EXPECT_EQ(e.CountLive<SocialManager>(), 1);
  EXPECT_EQ(&social(), first);
  EXPECT_EQ(dialog->starts(), 1);
}

TEST_F(SocialFixture, ShareNeedsAbsoluteAddressesForLinkAndPicture) {
  // An empty, a relative and an ftp address are each refused with one error and no overlay.
  for (const char* picture : {"", "share.png", "ftp://x/y.png"}) {
    LogCapture cap(e.log());
    social().sharePicture = picture;
    social().ShareLink();
    EXPECT_EQ(dialog->overlay(), nullptr) << picture;
    EXPECT_EQ(cap.Count(LogLevel::Error), 1) << picture;
  }
  social().sharePicture = "https://kalo.racing/share.png";
  // The picture is valid by now, so only the market link can be what blocks the share.
  social().androidStoreLink = "market://details?id=x";
  social().ShareLink();
  EXPECT_EQ(dialog->overlay(), nullptr);
}

TEST_F(SocialFixture, AShareShowsTheContentInOrderAndACancelChangesNothing) {
  social().ShareLink();
  ASSERT_NE(dialog->overlay(), nullptr);
  EXPECT_EQ(dialog->lastShared().contentLink, social().androidStoreLink);
  EXPECT_EQ(dialog->lastShared().title, "Kalo Racing");
  EXPECT_EQ(dialog->lastShared().description, social().shareMessage);
  EXPECT_EQ(dialog->lastShared().pictureLink, social().sharePicture);
  // The overlay's own close button ends it.
  Object* close = dialog->overlay()->FindChild("Panel/Button_Close");
  ASSERT_NE(close, nullptr);
  close->GetComponent<Button>()->Click();
  e.Tick(1.0f / 60);
  EXPECT_EQ(dialog->overlay(), nullptr);
}

TEST_F(SocialFixture, LeaderboardStorePageAndQuit) {
  social().leaderboardID = "some-board";
  social().ShowLeaderboard();
  EXPECT_EQ(games->timesShown(), 1);
  social().fb();
  Object& panel = e.CreateObject("WonPanel");
  // The panel is inactive when the component is added, and FacebookShare is called on it directly.
  panel.SetActive(false);
  panel.AddComponent<kalo::UI_WinPanel>().FacebookShare();
  ASSERT_EQ(e.requests().linksToOpen.size(), 2u);
  // Both routes must ask for the same page.
  EXPECT_EQ(e.requests().linksToOpen[0], e.requests().linksToOpen[1]);
  EXPECT_FALSE(e.requests().quit);
  social().exit();
  EXPECT_TRUE(e.requests().quit);
}
