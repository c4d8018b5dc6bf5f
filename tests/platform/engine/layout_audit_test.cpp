/*
 * Lays out a few widgets on a canvas, runs AuditLayout over them and looks for expected sentences
 * in the list of faults it returns. A test builds an AuditWorld, adds widgets with AddButton,
 * AddLabel and Place, then calls Audit, which measures text by an estimate, so no font is needed.
 * The faults are joined into one string, so a test can search for part of a message and print the
 * rest on failure. Creation order matters, because a later widget lies above an earlier one. The
 * last test leaves the audit aside and checks canvas scale, screen scale and safe area.
 */
#include "platform/engine/layout_audit.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "platform/engine/engine.h"

namespace engine {
namespace {

// A canvas whose units are pixels, and widgets placed by their bottom-left corner.
struct AuditWorld {
  explicit AuditWorld(int w = 800, int h = 600, float dpr = 1)
      : e({.screenWidth = w, .screenHeight = h, .screenScale = dpr}) {
    auto& c = canvas.AddComponent<Canvas>();
    // The reference equals the screen size, so the rectangles in the tests can be compared
    // directly with screen edges, insets and touch sizes.
    c.referenceResolution = {static_cast<float>(w), static_cast<float>(h)};
  }
  Object& Place(const std::string& name, Rect r, Object* parent = nullptr) {
    Object& o = e.CreateObject(name, parent ? parent : &canvas);
    auto& l = o.AddComponent<RectLayout>();
    // With anchors and pivot at zero, position counts from the parent's bottom-left corner. A
    // label placed at {0, 0} inside a button therefore starts at the button's own corner.
    l.anchorMin = l.anchorMax = {0, 0};
    l.pivot = {0, 0};
    l.position = {r.x, r.y};
    l.size = {r.width, r.height};
    return o;
  }
  Button& AddButton(const std::string& name, Rect r) {
    Object& o = Place(name, r);
    o.AddComponent<Image>();
    return o.AddComponent<Button>();
  }
  Label& AddLabel(const std::string& name, Rect r, std::string text, float size, Object* parent = nullptr) {
    auto& l = Place(name, r, parent).AddComponent<Label>();
    l.text = std::move(text);
    l.fontSize = size;
    return l;
  }
  std::vector<std::string> Audit(const LayoutAuditRules& rules = {}) { return AuditLayout(e, measure, rules); }

  // The engine has to be declared before the canvas: members are initialised in this order, and
  // the canvas is created from the engine.
  Engine e;
  Object& canvas = e.CreateObject("Canvas");
  EstimatedTextMeasure measure;  // 0.62 em a letter
};

std::string Joined(const std::vector<std::string>& faults) {
  std::string out;
  for (auto& f : faults) out += f + "\n";
  return out;
}

TEST(LayoutAudit, ASoundScreenHasNoFaults) {
  AuditWorld w;
  Button& back = w.AddButton("Back", {20, 20, 100, 60});
  w.AddLabel("Text", {0, 0, 100, 60}, "BACK", 30, &back.object());  // 4 x 18.6 = 74 px wide
  w.AddButton("Race", {600, 20, 180, 60});
  EXPECT_TRUE(w.Audit().empty()) << Joined(w.Audit());
}

TEST(LayoutAudit, NamesEachKindOfFault) {
  struct Case {
    const char* what;
    std::function<void(AuditWorld&)> build;
    const char* fault;
  };
  // Each case searches for one fault only, so its world may raise others too. A button from x 760
  // to 840 on the 800 px screen serves two cases, as it leaves both the safe area and the screen.
  std::vector<Case> cases = {
      {"half off the right edge",
       [](AuditWorld& w) {
         w.AddButton("Next", {760, 200, 80, 80});
       },
       "Canvas/Next is not inside the safe area"},
      {"drawn beyond the screen",
       [](AuditWorld& w) {
         w.AddButton("Next", {760, 200, 80, 80});
       },
       "Canvas/Next reaches off the screen"},
      {"two buttons overlap",
       [](AuditWorld& w) {
         w.AddButton("Pause", {600, 500, 80, 80});
         w.AddButton("Camera", {650, 500, 80, 80});
       },
       "Canvas/Pause overlaps Canvas/Camera"},
      {"a plate lies over part of a button",
       [](AuditWorld& w) {
         w.AddButton("Arrow", {20, 200, 80, 80});
         // The card is created after the arrow and so lies above it. It starts at x 60 while the
         // arrow spans 20 to 100, so it hides the right half only.
         w.Place("Card", {60, 100, 400, 300}).AddComponent<Image>();
       },
       "Canvas/Arrow lies partly under Canvas/Card"},
      {"smaller than a fingertip",
       [](AuditWorld& w) {
         w.AddButton("Close", {20, 20, 40, 80});
       },
       "Canvas/Close is smaller than a fingertip (44 px)"},
      {"text wider than its box",
       [](AuditWorld& w) {
         // Eleven letters at 18.6 px come to about 205 px, and RACING alone to about 112, so the
         // 100 px box is too narrow even if the text wraps.
         w.AddLabel("Title", {20, 500, 100, 40}, "KALO RACING", 30);
       },
       "Canvas/Title: \"KALO RACING\" needs"},
      {"wrapped text taller than its box",
       [](AuditWorld& w) {
         // About 353 px of text wraps in the 200 px box, where each word fits. It takes two lines
         // at size 30, more than the height of 40 holds.
         w.AddLabel("Hint", {20, 500, 200, 40}, "PRESS RACE TO START", 30);
       },
       "Canvas/Hint: \"PRESS RACE TO START\" needs"},
  };
  for (auto& c : cases) {
    AuditWorld w;
    c.build(w);
    std::string faults = Joined(w.Audit());
    EXPECT_NE(faults.find(c.fault), std::string::npos) << c.what << ":\n" << faults;
  }
}

TEST(LayoutAudit, AButtonWhollyUnderAPopupIsNotPressableAndNotAFault) {
  AuditWorld w;
  w.AddButton("Race", {600, 20, 180, 60});
  // The shade covers the whole screen but comes between the two buttons in creation order, so Race
  // is under it and Close above it.
  Object& shade = w.Place("Shade", {0, 0, 800, 600});
  shade.AddComponent<Image>();
  w.AddButton("Close", {700, 500, 80, 80});
  auto pressable = PressableButtons(w.e);
  // The check stops the test on a wrong count, since the next line reads the first element.
  ASSERT_EQ(pressable.size(), 1u);
  EXPECT_EQ(pressable[0].button->object().name(), "Close");
  EXPECT_TRUE(w.Audit().empty()) << Joined(w.Audit());
  // A shade that lets the pointer through covers nothing.
  shade.GetComponent<Image>()->blocksPointer = false;
  EXPECT_EQ(PressableButtons(w.e).size(), 2u);
}

TEST(LayoutAudit, FingertipGrowsWithPixelDensityAndInsetsShrinkTheSafeArea) {
  AuditWorld w(800, 600, 2);
  // An 80 px button would pass at density 1, where the minimum is 44, but not at density 2, where
  // it is 88.
  w.AddButton("Nitro", {700, 300, 80, 80});
  EXPECT_FLOAT_EQ(w.e.widgets().MinTouchPixels(), 88);
  EXPECT_NE(Joined(w.Audit()).find("smaller than a fingertip (88 px)"), std::string::npos);

  AuditWorld notch(800, 600);
  notch.AddButton("Pause", {740, 500, 50, 50});
  EXPECT_TRUE(notch.Audit().empty());
  // The third inset is the right one. It moves the safe edge from 800 to 756, and the button
  // reaches 790.
  notch.e.SetSafeInsets({0, 0, 44, 0});
  EXPECT_NE(Joined(notch.Audit()).find("not inside the safe area"), std::string::npos);
}

TEST(LayoutAudit, ButtonsMustKeepOutOfReservedTouchZones) {
  AuditWorld w;
  w.AddButton("Reset", {20, 150, 100, 60});
  LayoutAuditRules rules;
  rules.reserved = {{0, 0, 800, 200}};
  EXPECT_NE(Joined(w.Audit(rules)).find("Canvas/Reset reaches into a touch zone"), std::string::npos);
  // The button starts at y 150, exactly where this zone ends. Sharing an edge is not an overlap.
  rules.reserved = {{0, 0, 800, 150}};
  EXPECT_TRUE(w.Audit(rules).empty());
}

TEST(ScreenShape, FitScalesTheWholeReferenceOntoTheScreenAndBadScalesCountAsOne) {
  Engine e({.screenWidth = 540, .screenHeight = 960});
  Object& o = e.CreateObject("Canvas");
  auto& canvas = o.AddComponent<Canvas>();
  canvas.referenceResolution = {1080, 1920};
  canvas.scaleMode = Canvas::ScaleMode::Fit;
  // Fit takes the smaller of the two ratios. For 720 x 1600 these are 0.667 and 0.833, so the
  // width decides.
  EXPECT_FLOAT_EQ(canvas.ScaleFor(540, 960), 0.5f);
  EXPECT_FLOAT_EQ(canvas.ScaleFor(720, 1600), 720.0f / 1080);    // width binds
  EXPECT_FLOAT_EQ(canvas.ScaleFor(1080, 1080), 1080.0f / 1920);  // height binds
  for (float bad : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    e.SetScreenScale(bad);
    EXPECT_EQ(e.screenScale(), 1) << bad;
  }
  e.SetScreenScale(2.625f);
  EXPECT_FLOAT_EQ(e.widgets().MinTouchPixels(), 44 * 2.625f);
  // Insets run left, top, right, bottom, and y counts upwards from the bottom. The height is 960 -
  // 20 = 940, as the bottom inset of -5 is taken as 0.
  e.SetSafeInsets({30, 20, 1000, -5});
  Rect safe = e.SafeArea();
  EXPECT_FLOAT_EQ(safe.x, 30);
  EXPECT_FLOAT_EQ(safe.y, 0) << "a negative inset counts as none";
  EXPECT_FLOAT_EQ(safe.width, 0) << "an inset wider than the screen leaves nothing";
  EXPECT_FLOAT_EQ(safe.height, 940);
}

}  // namespace
}  // namespace engine
