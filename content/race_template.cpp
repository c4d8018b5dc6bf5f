#include "content/race_template.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "content/screen_layout.h"
#include "content/settings_panel.h"
#include "content/track_scene.h"
#include "content/ui_theme.h"
#include "data/object_names.h"
#include "menus/ui_result_panels.h"
#include "menus/ui_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/widget_builder.h"
#include "platform/physics/vehicle.h"
#include "race/race_hud.h"
#include "race/race_keys.h"
#include "race/race_manager.h"
#include "race/race_ui.h"
#include "race/speed_effects.h"

namespace content {

namespace {

using engine::AddImage;
using engine::AddLabel;
using engine::Box;
using engine::Call;
using engine::CaptionButton;
using engine::Color;
using engine::Object;
using engine::Text;
using engine::TextLook;
using engine::Vec2;
using engine::Widget;

// The colours are the theme's (content/ui_theme.h).
using ui::kButton;
using ui::kButtonAlt;
using ui::kCaption;
using ui::kCard;
using ui::kGold;
using ui::kRaceDim;
using ui::kWhite;

// The display is drawn for 1920 x 1080 reference units, landscape; boxes are in those units.
constexpr TextLook Bold(float fontSize, engine::TextAlign align = engine::TextAlign::Center, Color color = kWhite) {
  return {.fontSize = fontSize, .align = align, .color = color, .bold = true};
}

// A rounded button with a caption; its click runs action.
engine::Button& HudButton(engine::Engine& e, Object& parent, std::string name, std::string caption, Color color,
                          std::function<void()> action, const Box& box) {
  return CaptionButton(e, parent, std::move(name), std::move(caption), Bold(box.size.y * 0.42f),
                       {.color = color, .cornerRadius = box.size.y * 0.25f}, {std::move(action)}, box);
}

using engine::Rect;
using engine::Weak;

// The widgets the layout places, by the screen's shape.
struct ResultCardWidgets {
  Weak<Object> card, heading, title, thumb;
  Weak<Object> rows[3][2];            // position, time, reward: caption and value
  std::vector<Weak<Object>> buttons;  // the bottom row, left to right
  Weak<Object> leaderboard;
};

struct HudWidgets {
  Weak<Object> info, positionCaption, position, lapCaption, lap, timerBack, timer;
  Weak<Object> pause, camera, reset, gaugeBack, nos, brake, brakeText, gas, gasText;
  /// Shown while the player steers by buttons: the bottom third holds left, right, brake and gas.
  Weak<Object> left, leftText, right, rightText;
  Weak<kalo::RaceManager> manager;
  Weak<Object> speed, lapTimes, minimap;
  Weak<Object> lights;
  std::vector<Weak<Object>> lamps;
  Weak<Object> pauseCard, pauseTitle;
  std::vector<Weak<Object>> pauseButtons;
  ResultCardWidgets won, lost;
  Weak<Object> banner, bannerTitle;
  std::vector<Weak<Object>> standings;
  Weak<engine::Camera> camera3D;
};

// Units a button's caption keeps from its sides, together.
constexpr float kCaptionMargin = 24;

void ArrangeResultCard(const ResultCardWidgets& w, const content::ScreenFrame& f) {
  if (!w.card || !w.card->activeInHierarchy()) return;  // placed in the frame it shows, like every hidden widget
  const float t = f.touch, pad = 40;
  const float width = std::min(f.portrait ? 1000.0f : 1200.0f, f.safe.width);
  const float rowHeight = 90;
  const float thumbH = 300, thumbW = 480;
  // Room for the leaderboard's button above the others only while it shows.
  const bool ranks = w.leaderboard && w.leaderboard->activeSelf();
  const float buttons = ranks ? 2 * t + 30 : t;
  const float height = f.portrait ? 110 + 70 + thumbH + 3 * rowHeight + buttons + 5 * 30 + pad
                                  : 110 + 70 + std::max(thumbH, 3 * rowHeight + 40) + buttons + 4 * 30 + pad;
  Rect card = content::Centered(f.safe.Center(), {width, std::min(height, f.safe.height)});
  Put(w.card, card, f);
  float y = card.height - 30 - 110;
  Put(w.heading, {pad, y, card.width - 2 * pad, 110}, f, 88);
  y -= 70;
  Put(w.title, {pad, y, card.width - 2 * pad, 70}, f, 54);
  y -= 30;
  // Figures beside the map (landscape) or under it (portrait).
  float rowsX, rowsWidth, rowsTop;
  if (!f.portrait) {
    Put(w.thumb, {pad, y - thumbH, thumbW, thumbH}, f);
    rowsX = pad + thumbW + pad;
    rowsWidth = card.width - rowsX - pad;
    rowsTop = y;
    y -= std::max(thumbH, 3 * rowHeight + 40);
  } else {
    Put(w.thumb, {(card.width - thumbW) / 2, y - thumbH, thumbW, thumbH}, f);
    y -= thumbH + 30;
    rowsX = pad;
    rowsWidth = card.width - 2 * pad;
    rowsTop = y;
    y -= 3 * rowHeight;
  }
  for (int r = 0; r < 3; ++r) {
    float ry = rowsTop - (r + 1) * rowHeight;
    Put(w.rows[r][0], {rowsX, ry, rowsWidth * 0.48f, rowHeight}, f, 44);
    Put(w.rows[r][1], {rowsX + rowsWidth * 0.48f, ry, rowsWidth * 0.52f, rowHeight}, f, 52);
  }
  // The ways out in one row along the bottom, the leaderboard's button above them.
  size_t n = w.buttons.size();
  float gap = 30, bw = std::min(360.0f, (card.width - 2 * pad - gap * (n - 1)) / n);
  float x = (card.width - (bw * n + gap * (n - 1))) / 2;
  for (size_t k = 0; k < n; ++k) PutButton(w.buttons[k], {x + k * (bw + gap), pad, bw, t}, f, 50, kCaptionMargin);
  PutButton(w.leaderboard, {(card.width - 320) / 2, pad + t + gap, 320, t}, f, 42, kCaptionMargin);
}

/// The display for landscape and portrait: the race's figures along the top, pause in the top corner, camera and
/// reset at the left and nitro at the right above the bottom third (where the pedals take every touch), the
/// pedal plates in the bottom corners.
void ArrangeHud(const HudWidgets& w, const content::ScreenFrame& f) {
  const float t = f.touch, g = content::kMargin;
  const float third = f.height / 3;
  // Figures.
  Put(w.info, {f.safe.x, f.top() - 200, 420, 200}, f);
  Put(w.positionCaption, {24, 100, 140, 90}, f, 44);
  Put(w.position, {170, 100, 230, 96}, f, 72);
  Put(w.lapCaption, {24, 6, 140, 90}, f, 44);
  Put(w.lap, {170, 6, 230, 96}, f, 72);
  PutButton(w.pause, {f.right() - t, f.top() - t, t, t}, f, t * 0.42f, 20);
  // The timer in the middle of what the figures and the pause button leave.
  const float timerLeft = f.safe.x + 420 + g, timerRight = f.right() - t - g;
  const float timerCentre = std::clamp(f.width / 2, timerLeft + 160, timerRight - 160);
  Put(w.timerBack, {timerCentre - 160, f.top() - 110, 320, 110}, f);
  Put(w.timer, {10, 5, 300, 100}, f, 72);
  // The start lights under the timer.
  Put(w.lights, {timerCentre - 280, f.top() - 110 - g - 200, 560, 200}, f);
  for (size_t n = 0; n < w.lamps.size(); ++n) Put(w.lamps[n], {25 + n * 175.0f, 25, 150, 150}, f);
  // Lap times under the timer (the start lights stand there only before they are shown).
  Put(w.lapTimes, {timerCentre - 260, f.top() - 110 - 70, 520, 64}, f, 40);
  // Camera and reset, one above the other at the left, with a thumb's width between them.
  const Vec2 side{1.3f * t, t};
  Rect reset{f.safe.x, third + g, side.x, side.y};
  Rect camera{f.safe.x, reset.y + side.y + t * 0.5f, side.x, side.y};
  PutButton(w.reset, reset, f, t * 0.36f, kCaptionMargin);
  PutButton(w.camera, camera, f, t * 0.36f, kCaptionMargin);
  // Nitro at the right, its gauge above it.
  const float nosSide = 1.4f * t;
  Rect nos{f.right() - nosSide, third + g, nosSide, nosSide};
  PutButton(w.nos, nos, f, nosSide * 0.3f, kCaptionMargin);
  Put(w.gaugeBack, {f.right() - 300, nos.y + nos.height + g, 300, 36}, f);
  // The minimap in what the gauge and the pause button leave at the right.
  {
    const float bottom = nos.y + nos.height + g + 36 + g, top = f.top() - t - g;
    const float side = std::min({320.0f, top - bottom, f.safe.width * 0.35f});
    if (Object* map = w.minimap.Get()) map->SetActive(side >= 120);
    Put(w.minimap, {f.right() - side, top - side, side, side}, f);
  }
  // The speedometer at the bottom between the pedal plates, under the car (which the chase view puts in the
  // middle of the screen's lower half, where nothing may cover it).
  // Steering by buttons fills the bottom with plates: the speedometer goes under the lap times instead.
  const bool buttons = w.manager && w.manager->steerSettings.mode == kalo::SteerSettings::Mode::Buttons;
  if (buttons)
    Put(w.speed, {timerCentre - 200, f.top() - 110 - 70 - 90, 400, 90}, f, 72);
  else
    Put(w.speed, {f.width / 2 - 200, f.safe.y, 400, 90}, f, 72);
  // Pedal plates: brake at the left and gas at the right; steering by buttons puts left and right in the left
  // half and both pedals in the right half, each plate in the middle of its quarter of the screen.
  for (auto* o : {&w.left, &w.right})
    if (Object* p = o->Get()) p->SetActive(buttons);
  if (!buttons) {
    const Vec2 plate{std::min(300.0f, f.safe.width * 0.3f), 150};
    Put(w.brake, {f.safe.x, f.safe.y, plate.x, plate.y}, f);
    Put(w.brakeText, {0, 0, plate.x, plate.y}, f, 56);
    Put(w.gas, {f.right() - plate.x, f.safe.y, plate.x, plate.y}, f);
    Put(w.gasText, {0, 0, plate.x, plate.y}, f, 56);
  } else {
    const float quarter = f.width / 4;
    const Vec2 plate{std::min(260.0f, quarter - 2 * g), 150};
    auto put = [&](const Weak<Object>& o, const Weak<Object>& text, int k) {
      const float cx = std::clamp(quarter * (k + 0.5f), f.safe.x + plate.x / 2, f.right() - plate.x / 2);
      Put(o, {cx - plate.x / 2, f.safe.y, plate.x, plate.y}, f);
      Put(text, {0, 0, plate.x, plate.y}, f, 56);
    };
    put(w.left, w.leftText, 0);
    put(w.right, w.rightText, 1);
    put(w.brake, w.brakeText, 2);
    put(w.gas, w.gasText, 3);
  }

  // Pause card (hidden widgets are placed in the frame they show).
  if (w.pauseCard && w.pauseCard->activeInHierarchy()) {
    const float pw = std::min(700.0f, f.safe.width);
    const float pauseRows = static_cast<float>(w.pauseButtons.size());
    Rect pauseCard = content::Centered(f.safe.Center(), {pw, 140 + pauseRows * (t + 30) + 40});
    Put(w.pauseCard, pauseCard, f);
    Put(w.pauseTitle, {40, pauseCard.height - 150, pw - 80, 120}, f, 90);
    for (size_t k = 0; k < w.pauseButtons.size(); ++k)
      PutButton(w.pauseButtons[k], {(pw - 520) / 2, pauseCard.height - 160 - (k + 1) * (t + 30), 520, t}, f, 56,
                kCaptionMargin);
  }

  ArrangeResultCard(w.won, f);
  ArrangeResultCard(w.lost, f);

  // The finish banner: the place and the field in order.
  if (w.banner && w.banner->activeInHierarchy()) {
    const float lineHeight = 56;
    const float bw = std::min(760.0f, f.safe.width);
    size_t lines = 0;
    for (auto& row : w.standings) lines += row && row->activeSelf() ? 1 : 0;
    const float bh = 150 + lineHeight * lines + 40;
    Rect banner = content::Centered(f.safe.Center(), {bw, std::min(bh, f.safe.height)});
    Put(w.banner, banner, f);
    Put(w.bannerTitle, {30, banner.height - 140, bw - 60, 120}, f, 96);
    for (size_t k = 0; k < w.standings.size(); ++k)
      Put(w.standings[k], {60, banner.height - 150 - (k + 1) * lineHeight, bw - 120, lineHeight}, f, 42);
  }

  // Portrait plays with a wider view: the camera keeps about the sideways view of a 16:9 screen.
  if (engine::Camera* cam = w.camera3D.Get()) {
    constexpr float kLandscapeFov = 60, kWidestFov = 100;
    const float aspect = f.width / f.height;
    const float wanted = 2 * std::atan(std::tan(kLandscapeFov * 0.5f * engine::kDegToRad) * (16.0f / 9) / aspect);
    const float fov = std::clamp(wanted / engine::kDegToRad, kLandscapeFov, kWidestFov);
    // The chase camera widens the view from this base with speed and nitro.
    if (auto* chase = cam->object().GetComponent<engine::ChaseCamera>())
      chase->baseFieldOfView = fov;
    else
      cam->fieldOfView = fov;
  }
}

// The shared card of the won and lost panels: title, track thumbnail, position, time and reward, handed to the
// panel that fills them in; returns the card.
Object& ResultCard(engine::Engine& e, kalo::UI_ResultPanel& w, const std::string& heading, Color headingColor,
                   ResultCardWidgets& placed) {
  Object& panel = w.object();
  AddImage(panel, {.color = kRaceDim});  // takes the presses meant for the race beneath
  Object& card = Widget(e, panel, kalo::names::kCard, Box::At({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1200, 860}));
  AddImage(card, {.color = kCard, .cornerRadius = 36});
  placed.card = &card;
  placed.heading = &Text(e, card, "Text_Heading", heading, Bold(88, engine::TextAlign::Center, headingColor),
                         Box::At({0.5f, 1}, {0.5f, 1}, {0, -30}, {1100, 110}))
                        .object();
  w.textLevelTitle =
      &Text(e, card, "Text_LevelTitle", "LEVEL 1", Bold(54), Box::At({0.5f, 1}, {0.5f, 1}, {0, -150}, {1100, 70}));
  placed.title = &w.textLevelTitle->object();
  Object& thumb = Widget(e, card, kalo::names::kImageTrack, Box::At({0, 1}, {0, 1}, {60, -250}, {480, 300}));
  w.imageTrack = &AddImage(thumb, {.color = kWhite, .cornerRadius = 12});
  w.imageTrack->preserveAspect = true;
  placed.thumb = &thumb;
  int n = 0;
  auto row = [&](const char* name, const char* caption, float y) -> engine::Label& {
    placed.rows[n][0] = &Text(e, card, std::string(name) + "Caption", caption,
                              Bold(44, engine::TextAlign::Left, kCaption), Box::At({0, 1}, {0, 1}, {600, y}, {260, 80}))
                             .object();
    engine::Label& value = Text(e, card, name, "", Bold(52, engine::TextAlign::Right, kWhite),
                                Box::At({0, 1}, {0, 1}, {870, y}, {280, 80}));
    placed.rows[n++][1] = &value.object();
    return value;
  };
  w.textPosition = &row("Text_Position", "POSITION", -250);
  w.textTime = &row("Text_Time", "TIME", -360);
  w.textReward = &row("Text_Reward", "REWARD", -470);
  w.textReward->color = kGold;
  return card;
}

}  // namespace

engine::Object& BuildRaceContents(engine::Engine& e) {
  Object& root = e.CreateObject(kalo::names::kRace);

  // The race manager first: the display and the trackers find it by name.
  auto& manager = e.CreateObject(kalo::names::kRaceManager, &root).AddComponent<kalo::RaceManager>();

  // Chase camera.
  Object& camera = e.CreateObject(kalo::names::kVehicleCamera, &root);
  camera.AddComponent<engine::Camera>().fieldOfView = 60;
  camera.AddComponent<engine::ChaseCamera>();
  auto& tyreEffects = e.CreateObject("TyreEffects", &root).AddComponent<kalo::TyreEffects>();
  // Dust off the road and sparks at the walls where the track says what lies there.
  if (Object* track = e.Find(kalo::names::kTrack))
    if (auto* ground = track->GetComponent<TrackGround>())
      tyreEffects.ground = [g = engine::Weak<TrackGround>(ground)](engine::Vec3 p) {
        const TrackGround* t = g.Get();
        return t ? t->At(p) : kalo::GroundAt{};
      };
  // No light of its own: every track brings a sun that suits its theme.

  // ---- the display ----
  Object& uiObject = e.CreateObject(kalo::names::kRaceUI, &root);
  auto& canvas = uiObject.AddComponent<engine::Canvas>();
  canvas.referenceResolution = {1920, 1080};
  canvas.matchHeight = 1;  // landscape phones differ in width: keep the height
  canvas.sortOrder = 10;
  auto& ui = uiObject.AddComponent<kalo::RaceUI>();
  uiObject.AddComponent<kalo::RaceKeys>();
  auto hud = std::make_shared<HudWidgets>();
  HudWidgets& h = *hud;
  h.camera3D = camera.GetComponent<engine::Camera>();
  h.manager = &manager;

  // In-race panel.
  Object& ingame = Widget(e, uiObject, kalo::names::kIngamePanel, Box::Filling());
  auto& ingameScript = ingame.AddComponent<kalo::UI_IngamePanel>();
  ui.ingamePanel = &ingame;

  // Position and lap, top left; time, top middle.
  Object& infoBack = Widget(e, ingame, "Image_Info", Box::At({0, 1}, {0, 1}, {30, -30}, {420, 200}));
  AddImage(infoBack, {.color = {0, 0, 0, 0.55f}, .cornerRadius = 24, .blocksPointer = false});
  h.info = &infoBack;
  h.positionCaption = &Text(e, infoBack, "Text_PositionCaption", "POS", Bold(44, engine::TextAlign::Left, kCaption),
                            Box::At({0, 1}, {0, 1}, {24, -10}, {140, 90}))
                           .object();
  ui.textPosition = &Text(e, infoBack, "Text_Position", "1/1", Bold(72, engine::TextAlign::Left, kWhite),
                          Box::At({0, 1}, {0, 1}, {170, -6}, {230, 96}));
  h.position = &ui.textPosition->object();
  h.lapCaption = &Text(e, infoBack, "Text_LapCaption", "LAP", Bold(44, engine::TextAlign::Left, kCaption),
                       Box::At({0, 1}, {0, 1}, {24, -104}, {140, 90}))
                      .object();
  ui.textCurrentLap = &Text(e, infoBack, "Text_Lap", "1/1", Bold(72, engine::TextAlign::Left, kWhite),
                            Box::At({0, 1}, {0, 1}, {170, -100}, {230, 96}));
  h.lap = &ui.textCurrentLap->object();
  Object& timerBack = Widget(e, ingame, "Image_Timer", Box::At({0.5f, 1}, {0.5f, 1}, {0, -30}, {320, 110}));
  AddImage(timerBack, {.color = {0, 0, 0, 0.55f}, .cornerRadius = 24, .blocksPointer = false});
  ui.textTimer =
      &Text(e, timerBack, "Text_Timer", "00:00", Bold(72), Box::At({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 100}));
  h.timerBack = &timerBack;
  h.timer = &ui.textTimer->object();

  // Speed cues: speedometer, lap times, minimap.
  auto& hudScript = uiObject.AddComponent<kalo::RaceHud>();
  hudScript.textSpeed = &Text(e, ingame, "Text_Speed", "0 km/h", Bold(72), Box::At({0, 0}, {0, 0}, {}, {400, 90}));
  h.speed = &hudScript.textSpeed->object();
  // A dark plate behind the figure keeps it readable over the road's white lines.
  AddImage(*h.speed, {.color = {0, 0, 0, 0.4f}, .cornerRadius = 24, .blocksPointer = false});
  hudScript.textLapTime = &Text(e, ingame, "Text_LapTimes", "", Bold(40), Box::At({0, 0}, {0, 0}, {}, {520, 64}));
  h.lapTimes = &hudScript.textLapTime->object();
  Object& map = Widget(e, ingame, "Image_Minimap", Box::At({0, 0}, {0, 0}, {}, {300, 300}));
  AddImage(map, {.color = {0, 0, 0, 0.45f}, .cornerRadius = 24, .blocksPointer = false});
  hudScript.minimap = &map;
  h.minimap = &map;

  // Pause in the top corner; camera and reset at the side, away from it.
  h.pause = &HudButton(e, ingame, kalo::names::kButtonPause, "II", kButtonAlt, Call(ui, &kalo::RaceUI::ShowPausePanel),
                       Box::At({1, 1}, {1, 1}, {-30, -30}, {130, 130}))
                 .object();
  h.camera = &HudButton(e, ingame, "Button_Camera", "CAM", kButtonAlt, Call(ui, &kalo::RaceUI::ChangeCamera),
                        Box::At({1, 1}, {1, 1}, {-180, -30}, {170, 130}))
                  .object();
  h.reset = &HudButton(e, ingame, kalo::names::kButtonReset, "RESET", kButtonAlt, Call(ui, &kalo::RaceUI::ResetCar),
                       Box::At({1, 1}, {1, 1}, {-370, -30}, {200, 130}))
                 .object();

  // Nitro gauge and button, right side above the gas zone (the bottom third of the screen).
  Object& gaugeBack = Widget(e, ingame, "Image_NOSBack", Box::At({1, 0.5f}, {1, 0.5f}, {-40, 150}, {300, 36}));
  AddImage(gaugeBack, {.color = {0, 0, 0, 0.55f}, .cornerRadius = 18, .blocksPointer = false});
  Object& gauge = Widget(e, gaugeBack, "Image_NOS", Box::Filling());
  auto& gaugeImage = AddImage(gauge, {.color = {0.2f, 0.8f, 1, 1}, .cornerRadius = 18});
  gaugeImage.fillMethod = engine::FillMethod::Horizontal;
  gaugeImage.fillAmount = 0;
  gaugeImage.blocksPointer = false;
  ui.imageNOS = &gaugeImage;
  ingameScript.imageNOS = &gaugeImage;
  h.gaugeBack = &gaugeBack;
  ui.buttonNOS = &HudButton(e, ingame, "Button_NOS", "NOS", {0.95f, 0.35f, 0.1f, 1}, Call(ui, &kalo::RaceUI::NOSOn),
                            Box::At({1, 0.5f}, {1, 0.5f}, {-80, 20}, {220, 220}));
  h.nos = &ui.buttonNOS->object();

  // Pedal hints over the touch zones; they let touches through. A dark plate keeps the label readable over
  // white kerbs and snow.
  Object& brakeHint = Widget(e, ingame, "Image_Brake", Box::At({0, 0}, {0, 0}, {30, 30}, {300, 150}));
  AddImage(brakeHint, {.color = {0.35f, 0.04f, 0.04f, 0.7f}, .cornerRadius = 30, .blocksPointer = false});
  h.brake = &brakeHint;
  Object& brakeText = Widget(e, brakeHint, "Text", Box::At({0, 0}, {0, 0}, {}, {300, 150}));
  AddLabel(brakeText, "BRAKE", Bold(56));
  h.brakeText = &brakeText;
  Object& gasHint = Widget(e, ingame, "Image_Gas", Box::At({1, 0}, {1, 0}, {-30, 30}, {300, 150}));
  AddImage(gasHint, {.color = {0.04f, 0.3f, 0.08f, 0.7f}, .cornerRadius = 30, .blocksPointer = false});
  h.gas = &gasHint;
  Object& gasText = Widget(e, gasHint, "Text", Box::At({0, 0}, {0, 0}, {}, {300, 150}));
  AddLabel(gasText, "GAS", Bold(56));
  h.gasText = &gasText;
  auto steerPlate = [&](const char* name, const char* caption, Weak<Object>& plate, Weak<Object>& text) {
    Object& o = Widget(e, ingame, name, Box::At({0, 0}, {0, 0}, {}, {260, 150}));
    AddImage(o, {.color = {0.1f, 0.16f, 0.3f, 0.7f}, .cornerRadius = 30, .blocksPointer = false});
    Object& t = Widget(e, o, "Text", Box::At({0, 0}, {0, 0}, {}, {260, 150}));
    AddLabel(t, caption, Bold(56));
    plate = &o;
    text = &t;
    o.SetActive(false);
  };
  steerPlate("Image_Left", "LEFT", h.left, h.leftText);
  steerPlate("Image_Right", "RIGHT", h.right, h.rightText);

  // Start lights: three dark lamps whose red lights come on in turn.
  Object& lights = Widget(e, uiObject, kalo::names::kStartLights, Box::At({0.5f, 1}, {0.5f, 1}, {0, -170}, {560, 200}));
  AddImage(lights, {.color = {0.05f, 0.05f, 0.05f, 0.85f}, .cornerRadius = 40, .blocksPointer = false});
  ui.startLights = &lights;
  h.lights = &lights;
  for (int n = 0; n < 3; ++n) {
    Object& lamp = Widget(e, lights, "Lamp " + std::to_string(n + 1),
                          Box::At({0.5f, 0.5f}, {0.5f, 0.5f}, {static_cast<float>((n - 1) * 175), 0}, {150, 150}));
    h.lamps.emplace_back(&lamp);
    AddImage(lamp, {.color = {0.2f, 0.05f, 0.05f, 1}, .cornerRadius = 75, .blocksPointer = false});
    Object& on = Widget(e, lamp, "Light " + std::to_string(n + 1), Box::Filling());
    AddImage(on, {.color = {1, 0.1f, 0.05f, 1}, .cornerRadius = 75, .blocksPointer = false});
    on.SetActive(false);
    ui.lights.emplace_back(&on);
  }
  // Green when the cars go: covers the lamps for a second.
  Object& go = Widget(e, lights, "Light Go", Box::Filling());
  AddImage(go, {.color = {0.1f, 0.75f, 0.25f, 1}, .cornerRadius = 40, .blocksPointer = false});
  AddLabel(Widget(e, go, "Text", Box::Filling()), "GO!", Bold(130));
  go.SetActive(false);
  ui.goLight = &go;

  // Pause panel, and the player's settings over it.
  kalo::UI_Settings& settings = BuildSettingsPanel(e);
  Object& pause = Widget(e, uiObject, kalo::names::kPausePanel, Box::Filling());
  AddImage(pause, {.color = kRaceDim});
  auto& pauseScript = pause.AddComponent<kalo::UI_PausePanel>();
  Object& pauseCard = Widget(e, pause, kalo::names::kCard, Box::At({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {700, 720}));
  AddImage(pauseCard, {.color = kCard, .cornerRadius = 36});
  h.pauseCard = &pauseCard;
  h.pauseTitle =
      &Text(e, pauseCard, "Text_Title", "PAUSED", Bold(90), Box::At({0.5f, 1}, {0.5f, 1}, {0, -40}, {600, 120}))
           .object();
  auto& resume = HudButton(e, pauseCard, kalo::names::kButtonResume, "RESUME", kButton,
                           Call(pauseScript, &kalo::UI_PausePanel::ButtonResume),
                           Box::At({0.5f, 1}, {0.5f, 1}, {0, -200}, {520, 130}));
  resume.cancel = true;  // the back key resumes
  h.pauseButtons.emplace_back(&resume.object());
  h.pauseButtons.emplace_back(&HudButton(e, pauseCard, kalo::names::kButtonRestart, "RESTART", kButtonAlt,
                                         Call(pauseScript, &kalo::UI_PausePanel::ButtonRestart),
                                         Box::At({0.5f, 1}, {0.5f, 1}, {0, -360}, {520, 130}))
                                   .object());
  h.pauseButtons.emplace_back(&HudButton(e, pauseCard, kalo::names::kButtonSettings, "SETTINGS", kButtonAlt,
                                         Call(settings, &kalo::UI_Settings::Open),
                                         Box::At({0.5f, 1}, {0.5f, 1}, {0, -520}, {520, 130}))
                                   .object());
  h.pauseButtons.emplace_back(&HudButton(e, pauseCard, kalo::names::kButtonHome, "HOME", kButtonAlt,
                                         Call(pauseScript, &kalo::UI_PausePanel::ButtonHome),
                                         Box::At({0.5f, 1}, {0.5f, 1}, {0, -520}, {520, 130}))
                                   .object());
  ui.pausePanel = &pause;
  ingameScript.pausePanel = &pause;
  pause.SetActive(false);

  // Won panel.
  Object& won = Widget(e, uiObject, kalo::names::kWonPanel, Box::Filling());
  auto& win = won.AddComponent<kalo::UI_WinPanel>();
  Object& wonCard = ResultCard(e, win, "YOU WON!", kGold, h.won);
  h.won.buttons.emplace_back(&HudButton(e, wonCard, kalo::names::kButtonHome, "HOME", kButtonAlt,
                                        Call(win, &kalo::UI_WinPanel::Home),
                                        Box::At({0.5f, 0}, {0.5f, 0}, {-370, 50}, {320, 120}))
                                  .object());
  win.buttonNextLevel =
      &HudButton(e, wonCard, kalo::names::kButtonNextLevel, "NEXT", kButton, Call(win, &kalo::UI_WinPanel::NextLevel),
                 Box::At({0.5f, 0}, {0.5f, 0}, {0, 50}, {320, 120}))
           .object();
  h.won.buttons.emplace_back(win.buttonNextLevel.Get());
  h.won.buttons.emplace_back(&HudButton(e, wonCard, "Button_Share", "SHARE", kButtonAlt,
                                        Call(win, &kalo::UI_WinPanel::FacebookShare),
                                        Box::At({0.5f, 0}, {0.5f, 0}, {370, 50}, {320, 120}))
                                  .object());
  win.buttonLeaderboard =
      &HudButton(e, wonCard, kalo::names::kButtonLeaderboard, "RANKS", kButtonAlt,
                 Call(win, &kalo::UI_WinPanel::ShowLeaderboard), Box::At({0.5f, 0}, {0.5f, 0}, {0, 190}, {320, 100}))
           .object();
  h.won.leaderboard = win.buttonLeaderboard;
  ui.wonPanel = &won;
  won.SetActive(false);

  // Lost panel.
  Object& lost = Widget(e, uiObject, kalo::names::kLostPanel, Box::Filling());
  auto& lose = lost.AddComponent<kalo::UI_LosePanel>();
  Object& lostCard = ResultCard(e, lose, "YOU LOST", {0.9f, 0.4f, 0.35f, 1}, h.lost);
  h.lost.buttons.emplace_back(&HudButton(e, lostCard, kalo::names::kButtonHome, "HOME", kButtonAlt,
                                         Call(lose, &kalo::UI_LosePanel::Home),
                                         Box::At({0.5f, 0}, {0.5f, 0}, {-200, 50}, {360, 120}))
                                   .object());
  h.lost.buttons.emplace_back(&HudButton(e, lostCard, kalo::names::kButtonRestart, "RETRY", kButton,
                                         Call(lose, &kalo::UI_LosePanel::RestartLevel),
                                         Box::At({0.5f, 0}, {0.5f, 0}, {200, 50}, {360, 120}))
                                   .object());
  lose.buttonLeaderboard =
      &HudButton(e, lostCard, kalo::names::kButtonLeaderboard, "RANKS", kButtonAlt,
                 Call(lose, &kalo::UI_LosePanel::ShowLeaderboard), Box::At({0.5f, 0}, {0.5f, 0}, {0, 190}, {320, 100}))
           .object();
  h.lost.leaderboard = lose.buttonLeaderboard;
  ui.lostPanel = &lost;
  lost.SetActive(false);

  // The finish moment's banner, drawn over the result panels while their cards wait.
  Object& banner = Widget(e, uiObject, kalo::names::kFinishBanner, Box::At({0.5f, 0.5f}, {0.5f, 0.5f}, {}, {760, 800}));
  AddImage(banner, {.color = kCard, .cornerRadius = 36, .blocksPointer = false});
  h.banner = &banner;
  ui.finishBanner = &banner;
  ui.textFinish = &Text(e, banner, "Text_Finish", "", Bold(96, engine::TextAlign::Center, kGold),
                        Box::At({0.5f, 1}, {0.5f, 1}, {}, {700, 120}));
  h.bannerTitle = &ui.textFinish->object();
  constexpr int kMostCars = 11;  // the player and up to ten opponents
  for (int k = 0; k < kMostCars; ++k) {
    engine::Label& row = Text(e, banner, "Text_Standing" + std::to_string(k + 1), "",
                              Bold(42, engine::TextAlign::Left, kWhite), Box::At({0.5f, 1}, {0.5f, 1}, {}, {640, 56}));
    ui.textStandings.emplace_back(&row);
    h.standings.emplace_back(&row.object());
  }
  banner.SetActive(false);

  auto& layout = uiObject.AddComponent<content::ScreenLayout>();
  layout.arrange = [hud](const content::ScreenFrame& f) { ArrangeHud(*hud, f); };

  return root;
}

void RegisterRaceTemplate(engine::Engine& engine) {
  engine.resources().RegisterTemplate(kRaceTemplatePath,
                                      [](engine::Engine& e) -> engine::Object& { return BuildRaceContents(e); });
}

}  // namespace content
