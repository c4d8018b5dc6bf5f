/*
 * Drives the avatar popup in a headless menu scene and checks its grid, its gliding highlight,
 * picking and buying, and then the blending maths of SlerpPosition on its own. Each panel test
 * seeds a save before the scene loads, and building the world also opens the popup, so a test
 * starts with the items in place. Outcomes are read from the live profile, the settings store and
 * the widgets, because a pick or purchase has to reach all of them. The top bar's picture and the
 * highlight change only after a wait, so tests call Settle before checking those.
 */
#include "menus/ui_avatar_selection.h"

#include <gtest/gtest.h>

#include "data/object_names.h"
#include "menus/widget_place.h"
#include "tests/menus/menu_test_world.h"

namespace kalo::testing {
namespace {

constexpr const char* kGrid = "Canvas/PANEL_AVATARSELECTION/Window/Grid/";

struct AvatarWorld : MenuWorld {
  // The base has loaded the scene and run two frames before this press. A failed assertion inside
  // Press returns only from Press, so the test would carry on with the popup closed.
  explicit AvatarWorld(MenuWorldOptions o = {}) : MenuWorld(std::move(o)) { Press("Canvas/PANEL_TOP/Button_Avatar"); }
  UI_AvatarSelection& panel() const { return *e.FindComponent<UI_AvatarSelection>(); }
  engine::Object* item(int id) const { return At(kGrid + std::to_string(id)); }
  bool badge(int id) const { return item(id)->FindChild(kalo::names::kImageStatus)->activeSelf(); }
  // Reads the label even while its badge is hidden, which lets tests check that an owned avatar's
  // price is blank. The item must exist, as nothing here checks for null.
  std::string price(int id) const {
    return item(id)
        ->FindChild(kalo::names::Path({kalo::names::kImageStatus, kalo::names::kTextPrice}))
        ->GetComponent<engine::Label>()
        ->text;
  }
  engine::Object& highlight() const { return *panel().imageSelected.Get(); }
  /// Frames until the highlight settles (or a cap).
  int Settle() {
    int n = 0;
    // Seven frames of 1/60 s make about 0.117 s, just past the wait. They are not part of the
    // returned count.
    Frames(7);  // the routine's 0.1 s wait
    // The cap is ten seconds of frames, so a highlight that never settles ends the loop instead of
    // hanging the run. A caller that cares must check isMoving itself.
    while (panel().isMoving && n < 600) {
      Frames(1);
      ++n;
    }
    return n;
  }
};

MenuWorldOptions Save(std::string avatars, int current, int coins) {
  // Captures by value, since the function runs later, inside the MenuWorld constructor, when Save
  // has already returned.
  return {.save = [=](engine::SettingsStore& s) {
    s.SetString("Kalo_AvatarsOwned", avatars);
    s.SetInt("Kalo_Avatar", current);
    s.SetInt("Kalo_Coins", coins);
  }};
}

TEST(AvatarSelection, ShowsEveryAvatarWithBadgesOnLockedOnes) {
  AvatarWorld w(Save("0,3,", 3, 100));
  auto items = w.e.FindAllWithTag(kalo::names::kAvatarItemTag);
  ASSERT_EQ(items.size(), AvatarPrices().size());
  for (int id = 0; id < static_cast<int>(items.size()); ++id) {
    ASSERT_NE(w.item(id), nullptr) << id;
    EXPECT_EQ(w.item(id)->GetComponent<engine::Image>()->picture, "Avatars/" + std::to_string(id));
  }
  EXPECT_FALSE(w.badge(0));
  EXPECT_FALSE(w.badge(3));
  EXPECT_TRUE(w.badge(1));
  EXPECT_EQ(w.price(1), "1,000");
  EXPECT_EQ(w.price(19), "75,000");
  EXPECT_EQ(w.item(1)->FindChild(kalo::names::kImageStatus)->GetComponent<engine::Image>()->picture, "UI/Lock");
  // The template stays out of it: inactive, untagged, not named by an id.
  EXPECT_FALSE(w.panel().itemAvatar->activeSelf());
  EXPECT_EQ(w.panel().itemAvatar->tag(), "Untagged");
  // Reopening rebuilds rather than adds.
  w.Press("Canvas/PANEL_AVATARSELECTION/Window/Button_Close");
  w.Press("Canvas/PANEL_TOP/Button_Avatar");
  // Destroyed items are still around until a frame ends. Counting after it gives 20 for a rebuild,
  // where adding to the old grid would give 40.
  w.Frames(1);
  EXPECT_EQ(w.e.FindAllWithTag(kalo::names::kAvatarItemTag).size(), 20u);
}

TEST(AvatarSelection, HighlightGlidesToTheCurrentAvatarAndSettlesOnIt) {
  AvatarWorld w(Save("0,3,", 3, 100));
  int frames = w.Settle();
  EXPECT_FALSE(w.panel().isMoving);
  EXPECT_GT(frames, 5);  // it glides, it does not jump
  EXPECT_EQ(w.highlight().parent(), w.item(3));
  engine::Vec3 at = WidgetWorldPosition(w.highlight());
  engine::Vec3 target = WidgetWorldPosition(*w.item(3));
  EXPECT_NEAR(at.x, target.x, 0.01f);
  EXPECT_NEAR(at.y, target.y, 0.01f);
}

TEST(AvatarSelection, PressingAnOwnedAvatarPicksItWithoutCost) {
  AvatarWorld w(Save("0,3,", 0, 100));
  w.Settle();
  w.Press(*w.item(3));  // pressed where the grid put it on screen
  EXPECT_EQ(w.game().user.currentAvatarId, 3);
  // The default of -1 is no avatar id, so a key that was never written cannot pass for a stored
  // choice.
  EXPECT_EQ(w.e.settings().GetInt("Kalo_Avatar", -1), 3);
  EXPECT_EQ(w.game().user.coins, 100);
  EXPECT_EQ(w.top().imageAvatar->picture, "Avatars/0");  // the top bar follows after the wait
  w.Settle();
  EXPECT_EQ(w.top().imageAvatar->picture, "Avatars/3");
  EXPECT_EQ(w.highlight().parent(), w.item(3));
}

TEST(AvatarSelection, PressingTheCurrentAvatarStoresItAgainAndSettlesAtOnce) {
  AvatarWorld w(Save("0,3,", 3, 100));
  w.Settle();
  // With the key gone, finding 3 again proves that this press wrote it and that it is not left
  // over from the save.
  w.e.settings().DeleteKey("Kalo_Avatar");
  w.Press(*w.item(3));
  EXPECT_EQ(w.e.settings().GetInt("Kalo_Avatar", -1), 3);
  EXPECT_EQ(w.Settle(), 0);  // already on the item: the first glide frame settles it
  EXPECT_EQ(w.highlight().parent(), w.item(3));
}

TEST(AvatarSelection, BuyingWithExactlyThePriceOwnsAndPicksIt) {
  // Exactly the price of avatar 3, so the purchase leaves 5000 - 5000 = 0 coins. This pins the
  // comparison as "at least the price"; the 4999 case below holds the other side.
  AvatarWorld w(Save("0,", 0, 5000));
  w.Settle();
  w.Press(*w.item(3));
  EXPECT_EQ(w.game().user.coins, 0);
  EXPECT_EQ(w.e.settings().GetInt("Kalo_Coins", -1), 0);
  EXPECT_EQ(w.e.settings().GetString("Kalo_AvatarsOwned"), "0,3,");
  EXPECT_EQ(w.e.settings().GetInt("Kalo_Avatar", -1), 3);
  EXPECT_EQ(w.top().textCoins->text, "0");
  w.Frames(1);  // the old items go at the end of the frame
  EXPECT_EQ(w.e.FindAllWithTag(kalo::names::kAvatarItemTag).size(), 20u);
  EXPECT_FALSE(w.badge(3));
  EXPECT_EQ(w.price(3), "");
  w.Settle();
  EXPECT_EQ(w.top().imageAvatar->picture, "Avatars/3");
  EXPECT_EQ(w.highlight().parent(), w.item(3));
}

TEST(AvatarSelection, OneCoinTooFewChangesNothing) {
  AvatarWorld w(Save("0,", 0, 4999));
  w.Settle();
  w.Press(*w.item(3));
  EXPECT_EQ(w.game().user.coins, 4999);
  EXPECT_EQ(w.game().user.currentAvatarId, 0);
  EXPECT_EQ(w.e.settings().GetString("Kalo_AvatarsOwned"), "0,");
  EXPECT_TRUE(w.badge(3));
  EXPECT_EQ(w.price(3), "5,000");
}

TEST(AvatarSelection, APurchaseReachesTheDiskWholeOrNotAtAll) {
  AvatarWorld w(Save("0,", 0, 9000));
  w.Settle();
  // Drops the states recorded during start-up, so that whatever is in the list afterwards came
  // from the purchase.
  w.saves->durable.clear();
  w.Press(*w.item(3));
  ASSERT_EQ(w.game().user.currentAvatarId, 3);
  // A single durable state means that no kill can leave the coins spent without the avatar owned,
  // or the reverse. That state must hold all three values together, with 9000 - 5000 = 4000 coins
  // left.
  ASSERT_EQ(w.saves->durable.size(), 1u) << "one purchase, one transaction";
  auto& state = w.saves->durable[0];
  EXPECT_EQ(engine::testing::IntIn(state, "Kalo_Coins"), 4000);
  EXPECT_EQ(engine::testing::TextIn(state, "Kalo_AvatarsOwned"), "0,3,");
  EXPECT_EQ(engine::testing::IntIn(state, "Kalo_Avatar"), 3);
}

TEST(AvatarSelection, CurrentAvatarMissingFromTheOwnedListShowsNoBadge) {
  // The profile loader never leaves an unowned avatar current; the panel copes all the same.
  AvatarWorld w(Save("0,", 0, 0));
  // Set directly in memory, past the loader, so avatar 7 is current while the owned list still
  // holds only 0. The refresh then has to treat the current avatar as owned.
  w.game().user.currentAvatarId = 7;
  w.panel().RefreshAvatars();
  EXPECT_FALSE(w.badge(7));
  EXPECT_EQ(w.price(7), "");
}

TEST(SlerpPosition, TurnsTheDirectionAndBlendsTheLength) {
  // Direction and length are blended separately: halfway between lengths 10 and 20 is 15, at 45
  // degrees, where x equals y. A straight-line blend would give (5, 10) instead.
  engine::Vec3 p = SlerpPosition({10, 0, 0}, {0, 20, 0}, 0.5f);
  EXPECT_NEAR(engine::Length(p), 15, 1e-4f);
  EXPECT_NEAR(p.x, p.y, 1e-4f);  // half of the right angle
  engine::Vec3 q = SlerpPosition({10, 0, 0}, {0, 20, 0}, 0.15f);
  // 0.15 of the right angle is 13.5 degrees, and the length is 10 + 0.15 * 10 = 11.5.
  EXPECT_NEAR(std::atan2(q.y, q.x), 0.15f * std::numbers::pi_v<float> / 2, 1e-4f);
  EXPECT_NEAR(engine::Length(q), 11.5f, 1e-4f);
  // Parallel vectors leave no angle to turn through, so only the length changes: 5 to 10 gives 7.5
  // along (3, 4), which is (4.5, 6).
  engine::Vec3 same = SlerpPosition({3, 4, 0}, {6, 8, 0}, 0.5f);
  EXPECT_NEAR(same.x, 4.5f, 1e-4f);
  EXPECT_NEAR(same.y, 6, 1e-4f);
  // Opposite vectors have no single plane to turn in, so only the length is checked. A
  // straight-line blend would pass through the origin with length 0.
  engine::Vec3 opposite = SlerpPosition({1, 0, 0}, {-1, 0, 0}, 0.5f);
  EXPECT_NEAR(engine::Length(opposite), 1, 1e-4f);
  // Far from the origin a fraction of a unit is a tiny angle; it still turns.
  engine::Vec3 near = SlerpPosition({1000, 0, 0}, {1000, 0.2f, 0}, 0.5f);
  // The angle is about 0.0002 radians, whose cosine rounds to exactly 1 in a float. An angle taken
  // from the dot product alone would come out as zero and lose the turn.
  EXPECT_NEAR(near.y, 0.1f, 1e-3f);
  // A zero vector has no direction to turn from, yet the result must still be halfway along the
  // other one, not a division by zero.
  engine::Vec3 fromOrigin = SlerpPosition({0, 0, 0}, {2, 0, 0}, 0.5f);
  EXPECT_NEAR(fromOrigin.x, 1, 1e-4f);
}

}  // namespace
}  // namespace kalo::testing
