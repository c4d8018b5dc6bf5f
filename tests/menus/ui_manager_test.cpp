/*
 * Checks how UIManager finds the panels under the canvas and keeps the open ones on a stack, with
 * a full-screen panel at the bottom and at most one popup above the current one. Most tests load
 * the whole menu scene and call OpenPanel, whose second argument says whether the panel is a
 * popup, then BackButtonClicked to step back. They compare the stack with each panel's active
 * flag, since the two must agree. The last test builds a bare canvas by hand to control names and
 * the moment of enabling.
 */
#include "menus/ui_manager.h"

#include <gtest/gtest.h>

#include "data/object_names.h"
#include "tests/menus/menu_test_world.h"

namespace kalo::testing {
namespace {

TEST(MenuScene, EveryPanelSitsUnderCanvasWithOnlyMainAndBarsShown) {
  MenuWorld w;
  engine::Object* canvas = w.At(names::kCanvas);
  ASSERT_NE(canvas, nullptr);
  for (int i = 0; i < UIManager::kPanelCount; ++i) {
    // The cast relies on the panel values running from 0 to kPanelCount - 1 without gaps.
    auto panel = static_cast<PANELNAME>(i);
    engine::Object* o = canvas->FindChild(UIManager::NameOf(panel));
    ASSERT_NE(o, nullptr) << UIManager::NameOf(panel);
    EXPECT_EQ(o->parent(), canvas);
    bool shown = panel == PANELNAME::PANEL_MAIN || panel == PANELNAME::PANEL_TOP || panel == PANELNAME::PANEL_BOTTOM;
    EXPECT_EQ(o->activeSelf(), shown) << o->name();
    EXPECT_EQ(w.ui().GetPanel(panel), o);
  }
  // Each named panel was found above as a child of the canvas, so an equal count leaves no room
  // for a stray child in the list.
  EXPECT_EQ(w.ui().panels.size(), static_cast<size_t>(UIManager::kPanelCount))
      << "every child of the canvas is a panel";
  // The two bars are shown but are not on the stack, so stepping back can never close them.
  EXPECT_EQ(w.ui().panelStack.size(), 1u);
  EXPECT_EQ(w.current(), PANELNAME::PANEL_MAIN);
  // The persistent objects, in start-up order, ahead of the menu's own.
  std::vector<std::string> roots;
  for (auto* r : w.e.roots()) roots.push_back(r->name());
  std::vector<std::string> expected = {"GameData",   "GAME",         "SFXManager", "SocialManager",
                                       "AdsManager", "InAppManager", "AdmobReq"};
  // Guards the begin() + 7 below, which would run past the end of a shorter list.
  ASSERT_GE(roots.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(roots.begin(), roots.begin() + 7), expected);
}

TEST(MenuScene, EveryButtonSpeaksByAnIconOrByACaptionNeverBoth) {
  MenuWorld w;
  int icons = 0;
  for (auto* b : w.At("Canvas")->GetComponentsInChildren<engine::Button>()) {
    engine::Object* icon = b->object().FindChild(kalo::names::kIcon);
    // Buttons without an icon are passed over; the rule tested is only that an icon excludes a
    // label.
    if (!icon) continue;
    ++icons;
    EXPECT_TRUE(b->object().GetComponentsInChildren<engine::Label>().empty()) << b->object().name();
  }
  // Without a lower bound the test would pass even if no icon were found at all.
  EXPECT_GE(icons, 10);  // back, sound, rate, leaderboard, more games, shop, close twice, four arrows
}

TEST(MenuScene, ReloadingTheMenuKeepsOneOfEachServiceAndANewManager) {
  MenuWorld w;
  // A handle, not an address: the new manager may well be built where the old one stood.
  engine::Weak<UIManager> first(&w.ui());
  w.e.LoadScene(0);
  w.Frames(2);
  EXPECT_NE(UIManager::instance.Get(), nullptr);
  // The weak handle goes empty when its object dies, so together with the non-null instance above
  // it shows that a second manager took over.
  EXPECT_FALSE(first) << "the manager of the first load went with its scene";
  EXPECT_EQ(w.e.CountLive<GAME>(), 1);
  EXPECT_EQ(w.e.CountLive<GameData>(), 1);
  EXPECT_EQ(w.e.CountLive<UIManager>(), 1);
  // The game data outlives the scene, so a second load that appended the cars again would double
  // this count.
  EXPECT_EQ(w.data().cars.size(), CarCatalog().size());
  EXPECT_EQ(w.current(), PANELNAME::PANEL_MAIN);
}

TEST(UIManager, PopupLeavesThePanelBelowActiveAndBackDoesNotReEnableIt) {
  MenuWorld w;
  engine::Object* main = w.ui().GetPanel(PANELNAME::PANEL_MAIN);
  // The main panel's enabling switches the moving camera on: switching it off shows whether it ran again.
  w.garage().cameraMoving3D->SetActive(false);
  w.ui().OpenPanel(PANELNAME::PANEL_SHOP, true);
  EXPECT_TRUE(main->activeSelf());
  EXPECT_EQ(w.current(), PANELNAME::PANEL_SHOP);
  w.ui().BackButtonClicked();
  EXPECT_FALSE(w.ui().GetPanel(PANELNAME::PANEL_SHOP)->activeSelf());
  EXPECT_EQ(w.current(), PANELNAME::PANEL_MAIN);
  // The camera is still off, so closing the popup did not run the main panel's enabling again.
  EXPECT_FALSE(w.garage().cameraMoving3D->activeSelf());

  // A full-screen panel does deactivate the one below, so going back enables the main panel anew
  // and the camera comes on. This is the counterpart to the popup case above.
  w.ui().OpenPanel(PANELNAME::PANEL_CARSELECTION, false);
  EXPECT_FALSE(main->activeSelf());
  w.ui().BackButtonClicked();
  EXPECT_TRUE(main->activeSelf());
  EXPECT_TRUE(w.garage().cameraMoving3D->activeSelf());
}

TEST(UIManager, HoldsOneFullScreenPanelAndAtMostOnePopupOverIt) {
  using P = PANELNAME;
  MenuWorld w;
  auto stack = [&] {
    std::vector<P> out;
    // The name lookup is dereferenced unchecked, so everything on the stack must carry a known
    // panel name.
    for (auto& p : w.ui().panelStack) out.push_back(*UIManager::FromName(p->name()));
    return out;
  };
  auto active = [&](P p) { return w.ui().GetPanel(p)->activeSelf(); };
  // Opening what is on top again does nothing.
  w.ui().OpenPanel(P::PANEL_SHOP, true);
  w.ui().OpenPanel(P::PANEL_SHOP, true);
  EXPECT_EQ(stack(), (std::vector<P>{P::PANEL_MAIN, P::PANEL_SHOP}));
  // A popup over a popup takes its place.
  w.ui().OpenPanel(P::PANEL_AVATARSELECTION, true);
  EXPECT_EQ(stack(), (std::vector<P>{P::PANEL_MAIN, P::PANEL_AVATARSELECTION}));
  EXPECT_FALSE(active(P::PANEL_SHOP));
  EXPECT_TRUE(active(P::PANEL_MAIN));
  // A full-screen panel closes the popup before it hides the panel below.
  w.ui().OpenPanel(P::PANEL_CARSELECTION, false);
  EXPECT_EQ(stack(), (std::vector<P>{P::PANEL_MAIN, P::PANEL_CARSELECTION}));
  EXPECT_FALSE(active(P::PANEL_AVATARSELECTION));
  EXPECT_FALSE(active(P::PANEL_MAIN));
  w.ui().OpenPanel(P::PANEL_CARSELECTION, false);
  EXPECT_EQ(stack().size(), 2u);
  // Back from a popup returns to the panel it came from, still open underneath.
  w.ui().OpenPanel(P::PANEL_SHOP, true);
  EXPECT_TRUE(w.ui().PopupOpen());
  w.ui().BackButtonClicked();
  EXPECT_FALSE(w.ui().PopupOpen());
  EXPECT_EQ(stack(), (std::vector<P>{P::PANEL_MAIN, P::PANEL_CARSELECTION}));
  EXPECT_TRUE(active(P::PANEL_CARSELECTION));
  int panelsShown = 0;
  // The bars and popups are left out on purpose: of the full-screen panels, exactly one may be
  // active.
  for (auto p : {P::PANEL_MAIN, P::PANEL_CARSELECTION, P::PANEL_LEVELSELECTION}) panelsShown += active(p) ? 1 : 0;
  EXPECT_EQ(panelsShown, 1);
}

TEST(UIManager, BackWithOnePanelLeftChangesNothing) {
  MenuWorld w;
  w.ui().BackButtonClicked();
  EXPECT_EQ(w.ui().panelStack.size(), 1u);
  EXPECT_TRUE(w.ui().GetPanel(PANELNAME::PANEL_MAIN)->activeSelf());
  // The refusal is logged once, which shows that the call reached the manager and was turned down
  // there.
  EXPECT_EQ(w.log.Count("UIManager: nothing to go back to"), 1);
}

TEST(UIManager, FindsPanelsByExactNameOnlyAndReEnablingStartsOver) {
  engine::Engine e;
  engine::Object& canvas = e.CreateObject("Canvas");
  // Wrong case and a trailing space are near misses for PANEL_MAIN and must not match; only
  // PANEL_TOP is exact.
  for (const char* name : {"panel_main", "PANEL_MAIN ", "PANEL_TOP"}) e.CreateObject(name, &canvas);
  engine::Object& managerObject = e.CreateObject("UIManager");
  // Switched off before the component is added, so that the manager's enabling runs at a chosen
  // moment, with the canvas already filled.
  managerObject.SetActive(false);
  auto& ui = managerObject.AddComponent<UIManager>();
  managerObject.SetActive(true);
  EXPECT_EQ(ui.GetPanel(PANELNAME::PANEL_MAIN), nullptr);
  EXPECT_NE(ui.GetPanel(PANELNAME::PANEL_TOP), nullptr);
  // Finding PANEL_TOP is not enough to start the stack; with no main panel it stays empty.
  EXPECT_TRUE(ui.panelStack.empty());
  // Enabling again collects the same children once.
  e.CreateObject("PANEL_MAIN", &canvas).SetActive(false);
  managerObject.SetActive(false);
  managerObject.SetActive(true);
  // Three children from before plus the new one. A list not emptied on enabling would hold 3 + 4 =
  // 7.
  EXPECT_EQ(ui.panels.size(), 4u);
  ASSERT_EQ(ui.panelStack.size(), 1u);
  EXPECT_EQ(ui.GetCurrentPanel(), PANELNAME::PANEL_MAIN);
  // The panel was created inactive, so the manager itself must have switched it on when it started
  // the stack.
  EXPECT_TRUE(ui.GetPanel(PANELNAME::PANEL_MAIN)->activeSelf());
}

}  // namespace
}  // namespace kalo::testing
