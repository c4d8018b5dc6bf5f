#include "menus/ui_save_notice.h"

#include <gtest/gtest.h>

#include "tests/menus/menu_test_world.h"

namespace kalo::testing {
namespace {

constexpr const char* kNotice = "Canvas/PANEL_TOP/SaveNotice/Text_SaveNotice";

TEST(SaveNotice, ShowsInTheMenuWhileProgressIsNotBeingSaved) {
  MenuWorld w;
  EXPECT_FALSE(w.Shown(kNotice)) << "nothing to say while saves work";
  // The disk fills during the run: the next frame says so, and says why.
  w.saves->SetNotSaving("the disk is full");
  w.Frames(1);
  ASSERT_TRUE(w.Shown(kNotice));
  EXPECT_EQ(w.At(kNotice)->GetComponent<engine::Label>()->text, "PROGRESS IS NOT BEING SAVED: THE DISK IS FULL");
  EXPECT_EQ(w.game().ProgressNotSavedReason(), "the disk is full");
  w.saves->SetNotSaving("");
  w.Frames(1);
  EXPECT_FALSE(w.Shown(kNotice));
}

}  // namespace
}  // namespace kalo::testing
