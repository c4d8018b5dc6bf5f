/*
 * Presses buttons that MakeButton puts on a canvas and checks which of the actions handed over at
 * creation run, in what order, and what a press does once an action's component is gone.
 */
#include "platform/engine/widget_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace engine {
namespace {

struct Counter : Component {
  int clicks = 0;
  void Count() { ++clicks; }
};

struct CanvasWorld {
  // Members initialise in declaration order, so e must stay above root, whose initialiser uses it.
  Engine e{EngineSettings{.screenWidth = 1440, .screenHeight = 1080}};
  Object& root = e.CreateObject("Canvas");
  CanvasWorld() { root.AddComponent<Canvas>(); }
};

TEST(WidgetBuilder, ButtonRunsItsActionsInOrderAndLeavesOutEmptyOnes) {
  CanvasWorld c;
  std::vector<std::string> ran;
  Button& b =
      MakeButton(c.e, c.root, "Button", {}, {[&] { ran.push_back("click"); }, {}, [&] { ran.push_back("work"); }});
  b.Click();
  EXPECT_EQ(ran, (std::vector<std::string>{"click", "work"}));
}

TEST(WidgetBuilder, ACalledComponentDestroyedBeforeThePressIsLeftAlone) {
  CanvasWorld c;
  Object& owner = c.e.CreateObject("Owner");
  auto& counter = owner.AddComponent<Counter>();
  Button& b = MakeButton(c.e, c.root, "Button", {}, {Call(counter, &Counter::Count)});
  b.Click();
  EXPECT_EQ(counter.clicks, 1);
  // The count is read before this, because counter must not be used once its owner is destroyed.
  c.e.Destroy(owner);
  c.e.Tick(1.0f / 60);
  b.Click();  // reaches nothing, and does not crash
}

}  // namespace
}  // namespace engine
