/*
 * Builds the settings panel as a hidden root object with its own canvas, and lays it out again
 * whenever the screen changes. The builder creates the shade, the window and eight rows, wires
 * each button to a method of the settings component, and hands that component the labels that show
 * the values. Handles to the widgets go into a shared record, which the layout callback reads
 * every frame to work out columns, sizes and positions. Rows appear in the order they were added,
 * so the sequence of calls in the builder is the order on screen.
 */
#include "content/settings_panel.h"

#include "content/menu_scene.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/screen_layout.h"
#include "content/ui_theme.h"
#include "data/object_names.h"
#include "menus/ui_settings.h"
#include "platform/engine/widget_builder.h"
#include "services/sfx_manager.h"

namespace content {

namespace {

using engine::AddImage;
using engine::Call;
using engine::CaptionButton;
using engine::Color;
using engine::Object;
using engine::Rect;
using engine::Text;
using engine::TextLook;
using engine::Weak;
using engine::Widget;

// The colours are the theme's (content/ui_theme.h).
using ui::kButton;
using ui::kButtonAlt;
using ui::kCard;
using ui::kShade;
constexpr TextLook kCaptionLook{.fontSize = 44, .align = engine::TextAlign::Left, .color = ui::kCaption, .bold = true};

// Either `button` or the `down`, `value`, `up` trio is set and the rest stay empty;
// ArrangeSettings tells the two kinds apart by that.
struct Row {
  Weak<Object> row, caption;
  /// One wide button (a switch), or a minus, a value and a plus (a stepper).
  Weak<Object> button, down, value, up;
};

struct SettingsWidgets {
  Weak<Object> shade, window, title, close;
  std::vector<Row> rows;
};

// Silent when no sound manager exists, so the buttons still work without one.
void Click() {
  if (kalo::SFXManager* sfx = kalo::SFXManager::instance.Get()) sfx->PlaySound("click");
}

/// Units a button's caption keeps from its sides, together.
constexpr float kCaptionMargin = 20;

/// A rounded button that clicks, then does its work.
engine::Button& SettingsButton(engine::Engine& e, Object& parent, const std::string& name, const std::string& caption,
                               Color color, std::function<void()> action) {
  return CaptionButton(e, parent, name, caption, {.fontSize = 48, .bold = true}, {.color = color, .cornerRadius = 28},
                       {Click, std::move(action)}, {}, {-kCaptionMargin, 0});
}

/// One column of rows where the screen is tall enough (portrait), else two side by side.
void ArrangeSettings(const SettingsWidgets& w, const ScreenFrame& f) {
  const float t = f.touch, pad = 30, gap = 20, colGap = 40;
  const float head = t + 2 * pad;
  const int n = static_cast<int>(w.rows.size());
  // One column needs the head, every row with its gap, and the bottom pad. With 150-unit targets
  // and 8 rows that is 210 + 8 * 170 + 30 = 1600 units: a portrait safe area 1872 high takes it, a
  // landscape one 1032 high gets two columns.
  const int cols = head + n * (t + gap) + pad <= f.safe.height ? 1 : 2;
  // Rounds up, so an odd row goes to the first column: 9 rows in two columns split 5 and 4.
  const int perCol = (n + cols - 1) / cols;
  // In a safe area 1392 wide, two columns get (1392 - 60 - 40) / 2 = 646 units each; the cap keeps
  // a single column from stretching across a wide screen.
  const float colW = std::min(900.0f, (f.safe.width - 2 * pad - (cols - 1) * colGap) / cols);
  const float valueW = 110, controlW = 2 * t + valueW;
  const float captionW = std::max(0.0f, colW - controlW - gap);
  const float width = cols * colW + (cols - 1) * colGap + 2 * pad;
  // The last row has no gap below it, hence the subtraction: four lines give 210 + 680 - 20 + 30 =
  // 900.
  const float height = std::min(f.safe.height, head + perCol * (t + gap) - gap + pad);
  // Covers the whole screen, not just the safe area, so no strip at the edges is left undimmed.
  Put(w.shade, {0, 0, f.width, f.height}, f);
  Rect card = Centered(f.safe.Center(), {width, height});
  Put(w.window, card, f);
  // From here on rectangles are in the window's units, since these widgets are its children. The
  // title stops one pad short of the close button.
  Put(w.title, {pad, height - pad - t, width - 3 * pad - t, t}, f, 72);
  Put(w.close, {width - pad - t, height - pad - t, t, t}, f);
  for (int k = 0; k < n; ++k) {
    const Row& r = w.rows[k];
    const int col = k / perCol, line = k % perCol;
    const float x = pad + col * (colW + colGap), y = height - head - (line + 1) * t - line * gap;
    Put(r.row, {x, y, colW, t}, f);
    Put(r.caption, {0, 0, captionW, t}, f, 44);
    // Controls are flush with the row's right edge, and a switch is as wide as a whole stepper, so
    // both kinds line up.
    const float cx = colW - controlW;
    if (r.button) PutButton(r.button, {cx, 0, controlW, t}, f, 44, kCaptionMargin);
    if (r.down) {
      PutButton(r.down, {cx, 0, t, t}, f, 64, kCaptionMargin);
      Put(r.value, {cx + t, 0, valueW, t}, f, 44);
      PutButton(r.up, {cx + t + valueW, 0, t, t}, f, 64, kCaptionMargin);
    }
  }
}

}  // namespace

kalo::UI_Settings& BuildSettingsPanel(engine::Engine& e) {
  Object& root = e.CreateObject(kalo::names::kSettings);
  auto& canvas = root.AddComponent<engine::Canvas>();
  canvas.sortOrder = 80;  // over the menus and the race display, under the store's and the games service's dialogs
  auto& settings = root.AddComponent<kalo::UI_Settings>();
  // Shared with the layout callback below, which keeps the record alive after this function
  // returns.
  auto widgets = std::make_shared<SettingsWidgets>();
  SettingsWidgets& w = *widgets;

  Object& shade = Widget(e, root, "Shade");
  AddImage(shade, {.color = kShade});  // catches every touch the window leaves
  w.shade = &shade;
  Object& window = Widget(e, root, kalo::names::kWindow);
  AddImage(window, {.color = kCard, .cornerRadius = 36});
  w.window = &window;
  w.title = &Text(e, window, "Text_Title", "SETTINGS", {.fontSize = 72, .align = engine::TextAlign::Left, .bold = true})
                 .object();
  // The same close button as every popup's.
  auto& close = CloseButton(e, window, Call(settings, &kalo::UI_Settings::Close));
  w.close = &close.object();

  using S = kalo::UI_Settings;
  auto switchRow = [&](const char* name, const char* caption, void (S::*action)(), Weak<engine::Label>& value) {
    Row r;
    Object& row = Widget(e, window, std::string("Row_") + name);
    r.row = &row;
    r.caption = &Text(e, row, "Text_Caption", caption, kCaptionLook).object();
    auto& b = SettingsButton(e, row, "Button", "", kButton, Call(settings, action));
    r.button = &b.object();
    // The caption starts empty; its label is stored in the settings component's field, through
    // which the switch's state can be shown.
    value = b.object().FindChild(engine::kCaptionName)->GetComponent<engine::Label>();
    w.rows.push_back(r);
  };
  auto stepperRow = [&](const char* name, const char* caption, void (S::*down)(), void (S::*up)(),
                        Weak<engine::Label>& value) {
    Row r;
    Object& row = Widget(e, window, std::string("Row_") + name);
    r.row = &row;
    r.caption = &Text(e, row, "Text_Caption", caption, kCaptionLook).object();
    r.down = &SettingsButton(e, row, "Button_Down", "-", kButtonAlt, Call(settings, down)).object();
    engine::Label& v = Text(e, row, "Text_Value", "", {.fontSize = 44, .bold = true});
    r.value = &v.object();
    value = &v;
    r.up = &SettingsButton(e, row, "Button_Up", "+", kButtonAlt, Call(settings, up)).object();
    w.rows.push_back(r);
  };
  // Filled column by column: with two columns, the first four rows stand on the left and the last
  // four on the right.
  switchRow("Sound", "SOUND", &S::ButtonSound, settings.textSound);
  switchRow("Music", "MUSIC", &S::ButtonMusic, settings.textMusic);
  switchRow("Steering", "STEERING", &S::ButtonSteerMode, settings.textSteerMode);
  stepperRow("Sensitivity", "TILT RESPONSE", &S::ButtonSensitivityDown, &S::ButtonSensitivityUp,
             settings.textSensitivity);
  stepperRow("Deadzone", "DEAD ZONE", &S::ButtonDeadzoneDown, &S::ButtonDeadzoneUp, settings.textDeadzone);
  switchRow("Calibrate", "STRAIGHT AHEAD", &S::ButtonCalibrate, settings.textCalibration);
  switchRow("AutoAccelerate", "AUTO GAS", &S::ButtonAutoAccelerate, settings.textAutoAccelerate);
  switchRow("Quality", "GRAPHICS", &S::ButtonQuality, settings.textQuality);

  auto& layout = root.AddComponent<ScreenLayout>();
  layout.arrange = [widgets](const ScreenFrame& f) { ArrangeSettings(*widgets, f); };
  // Hidden only once everything is built; showing the panel enables the layout, which arranges it
  // for the screen as it is then.
  root.SetActive(false);
  return settings;
}

}  // namespace content
