// Every window of the game closes by the same button: one look, the back key's.
#include <gtest/gtest.h>

#include <string>

#include "content/testing/field_race.h"
#include "data/object_names.h"
#include "platform/engine/layout_audit.h"

namespace {

TEST(CloseButtons, EveryWindowClosesByTheSameButton) {
  auto game = content::testing::MakeGame();
  engine::Engine& e = *game;
  const engine::Image* first = nullptr;
  int seen = 0;
  for (engine::Button* b : e.FindComponents<engine::Button>(/*includeInactive=*/true)) {
    if (b->object().name() != "Button_Close") continue;
    const std::string path = engine::ObjectPath(b->object());
    // The share dialog is the outside service's stand-in, which draws its own.
    if (path.rfind("Share", 0) == 0) continue;
    SCOPED_TRACE(path);
    ++seen;
    const auto* plate = b->object().GetComponent<engine::Image>();
    const engine::Object* icon = b->object().FindChild(kalo::names::kIcon);
    ASSERT_TRUE(plate && icon);
    EXPECT_EQ(icon->GetComponent<engine::Image>()->picture, "UI/Close");
    EXPECT_TRUE(b->cancel) << "the back key closes it";
    if (!first) first = plate;
    EXPECT_EQ(plate->picture, first->picture);
    EXPECT_EQ(plate->color, first->color);
  }
  EXPECT_GE(seen, 2) << "the popups' and the settings'";
}

}  // namespace
