/*
 * Checks that buttons made by the widget helpers run their actions in the given order, cope with
 * an action whose component is gone, and carry a caption that layout code can refit. Each test
 * builds its own engine with a canvas at the root, makes one button under it, then presses or
 * places that button.
 */
#include "content/widget_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/screen_layout.h"
#include "platform/engine/engine.h"

namespace content {
namespace {

struct Counter : engine::Component {
  int clicks = 0;
  void Count() { ++clicks; }
};

struct Canvas {
  engine::Engine e{engine::EngineSettings{.screenWidth = 1440, .screenHeight = 1080}};
  // Declared after e because members are initialised in declaration order and this object is
  // created by that engine.
  engine::Object& root = e.CreateObject("Canvas");
  Canvas() { root.AddComponent<engine::Canvas>(); }
};

TEST(WidgetBuilder, ButtonRunsItsActionsInOrderAndLeavesOutEmptyOnes) {
  Canvas c;
  std::vector<std::string> ran;
  engine::Button& b =
      MakeButton(c.e, c.root, "Button", {}, {[&] { ran.push_back("click"); }, {}, [&] { ran.push_back("work"); }});
  b.Click();
  EXPECT_EQ(ran, (std::vector<std::string>{"click", "work"}));
}

TEST(WidgetBuilder, ACalledComponentDestroyedBeforeThePressIsLeftAlone) {
  Canvas c;
  engine::Object& owner = c.e.CreateObject("Owner");
  auto& counter = owner.AddComponent<Counter>();
  engine::Button& b = MakeButton(c.e, c.root, "Button", {}, {Call(counter, &Counter::Count)});
  b.Click();
  EXPECT_EQ(counter.clicks, 1);
  // The count is checked before this point because counter refers into the owner being destroyed.
  // Afterwards the test can only show that the press returns.
  c.e.Destroy(owner);
  c.e.Tick(1.0f / 60);
  b.Click();  // reaches nothing, and does not crash
}

TEST(WidgetBuilder, CaptionButtonsCaptionIsWhereLayoutsFitIt) {
  Canvas c;
  engine::Button& b = CaptionButton(c.e, c.root, "Button", "A CAPTION FAR TOO LONG FOR ITS BUTTON",
                                    {.fontSize = 60, .bold = true}, {}, {});
  engine::Object* text = b.object().FindChild("Text");
  ASSERT_TRUE(text);
  auto* label = text->GetComponent<engine::Label>();
  ASSERT_TRUE(label);
  EXPECT_TRUE(label->bold);
  ScreenFrame f;
  PutButton(&b.object(), {0, 0, 300, 150}, f, 60, 20);
  EXPECT_LT(label->fontSize, 60) << "fitted into the button, less its margin";
  EXPECT_EQ(b.object().GetComponent<engine::RectLayout>()->size.x, 300);
}

}  // namespace
}  // namespace content
