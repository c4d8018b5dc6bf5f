#include "content/screen_layout.h"

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/engine/widget_builder.h"

namespace content {
namespace {

TEST(ScreenLayout, PutButtonFitsTheCaptionOfACaptionButtonLessItsMargin) {
  engine::Engine e{engine::EngineSettings{.screenWidth = 1440, .screenHeight = 1080}};
  engine::Object& root = e.CreateObject("Canvas");
  root.AddComponent<engine::Canvas>();
  engine::Button& b = engine::CaptionButton(e, root, "Button", "A CAPTION FAR TOO LONG FOR ITS BUTTON",
                                            {.fontSize = 60, .bold = true}, {}, {});
  engine::Object* text = b.object().FindChild(engine::kCaptionName);
  ASSERT_TRUE(text);
  auto* label = text->GetComponent<engine::Label>();
  ASSERT_TRUE(label);
  PutButton(&b.object(), {0, 0, 300, 150}, ScreenFrame{}, 60, 20);
  EXPECT_LT(label->fontSize, 60) << "fitted into the button";
  EXPECT_EQ(b.object().GetComponent<engine::RectLayout>()->size.x, 300);
}

// A card hidden while the screen turns is placed for the new screen in the frame it shows, before that frame
// is drawn; while hidden it keeps its old place.
TEST(ScreenLayout, AHiddenWidgetIsPlacedForTheScreenItShowsOn) {
  engine::Engine e{engine::EngineSettings{.screenWidth = 1440, .screenHeight = 1080}};
  engine::Object& root = e.CreateObject("Canvas");
  root.AddComponent<engine::Canvas>();
  engine::Object& card = engine::Widget(e, root, "Card");
  engine::Weak<engine::Object> weak = &card;
  auto& layout = root.AddComponent<ScreenLayout>();
  layout.arrange = [weak](const ScreenFrame& f) { Put(weak, {0, 0, f.width / 2, 100}, f); };
  e.Tick(1 / 60.0f);
  auto size = [&] { return card.GetComponent<engine::RectLayout>()->size.x; };
  EXPECT_FLOAT_EQ(size(), 720);

  card.SetActive(false);
  e.SetScreenSize(1080, 1920);  // portrait: 1080 units wide
  e.Tick(1 / 60.0f);
  EXPECT_FLOAT_EQ(size(), 720) << "left where it was while hidden";
  card.SetActive(true);
  e.Tick(1 / 60.0f);  // placed in the late phase of the frame it shows in, before drawing
  EXPECT_FLOAT_EQ(size(), 540);
}

}  // namespace
}  // namespace content
