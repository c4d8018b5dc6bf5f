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
  engine::Object* text = b.object().FindChild("Text");
  ASSERT_TRUE(text);
  auto* label = text->GetComponent<engine::Label>();
  ASSERT_TRUE(label);
  PutButton(&b.object(), {0, 0, 300, 150}, ScreenFrame{}, 60, 20);
  EXPECT_LT(label->fontSize, 60) << "fitted into the button";
  EXPECT_EQ(b.object().GetComponent<engine::RectLayout>()->size.x, 300);
}

}  // namespace
}  // namespace content
