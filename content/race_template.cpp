#include "content/race_template.h"

#include "race/race_keys.h"

#include <string>

#include "menus/ui_result_panels.h"
#include "platform/engine/engine.h"
#include "platform/physics/vehicle.h"
#include "race/race_manager.h"
#include "race/race_ui.h"

namespace content {

namespace {

using engine::Color;
using engine::Object;
using engine::Vec2;

constexpr Color kPanelDim{0, 0, 0, 0.6f};
constexpr Color kCard{0.1f, 0.12f, 0.18f, 0.95f};
constexpr Color kButton{0.16f, 0.45f, 0.85f, 1};
constexpr Color kButtonAlt{0.3f, 0.32f, 0.38f, 1};
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kGold{1, 0.82f, 0.2f, 1};

// A widget placed by anchors: `anchor` and `pivot` as fractions, `position` and `size` in reference units
// (1920 x 1080, landscape).
Object& Widget(engine::Engine& e, Object& parent, std::string name, Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size) {
  Object& o = e.CreateObject(std::move(name), &parent);
  auto& l = o.AddComponent<engine::RectLayout>();
  l.anchorMin = l.anchorMax = anchor;
  l.pivot = pivot;
  l.position = position;
  l.size = size;
  return o;
}

// A widget that fills its parent.
Object& Stretch(engine::Engine& e, Object& parent, std::string name) {
  Object& o = e.CreateObject(std::move(name), &parent);
  auto& l = o.AddComponent<engine::RectLayout>();
  l.anchorMin = {0, 0};
  l.anchorMax = {1, 1};
  l.size = {0, 0};
  return o;
}

engine::Image& AddImage(Object& o, Color color, float cornerRadius = 0) {
  auto& img = o.AddComponent<engine::Image>();
  img.color = color;
  img.cornerRadius = cornerRadius;
  return img;
}

engine::Label& AddLabel(Object& o, std::string text, float fontSize, Color color = kWhite,
                        engine::TextAlign align = engine::TextAlign::Center, bool bold = true) {
  auto& lbl = o.AddComponent<engine::Label>();
  lbl.text = std::move(text);
  lbl.fontSize = fontSize;
  lbl.color = color;
  lbl.align = align;
  lbl.bold = bold;
  return lbl;
}

engine::Label& Text(engine::Engine& e, Object& parent, std::string name, std::string text, Vec2 anchor, Vec2 pivot,
                    Vec2 position, Vec2 size, float fontSize, Color color = kWhite,
                    engine::TextAlign align = engine::TextAlign::Center) {
  Object& o = Widget(e, parent, std::move(name), anchor, pivot, position, size);
  return AddLabel(o, std::move(text), fontSize, color, align);
}

// A rounded button with a caption; its click runs action.
engine::Button& MakeButton(engine::Engine& e, Object& parent, std::string name, std::string caption, Vec2 anchor,
                           Vec2 pivot, Vec2 position, Vec2 size, Color color, std::function<void()> action) {
  Object& o = Widget(e, parent, std::move(name), anchor, pivot, position, size);
  AddImage(o, color, size.y * 0.25f);
  auto& b = o.AddComponent<engine::Button>();
  b.AddListener(std::move(action));
  Object& text = Stretch(e, o, "Text");
  AddLabel(text, std::move(caption), size.y * 0.42f);
  return b;
}

// Calls a member of a component found at click time, so a button never reaches a destroyed one.
template <class T, class F>
std::function<void()> Call(T& component, F member) {
  engine::Weak<T> weak(&component);
  return [weak, member] {
    if (T* c = weak.Get()) (c->*member)();
  };
}

struct ResultWidgets {
  engine::Image* imageTrack;
  engine::Label* textLevelTitle;
  engine::Label* textReward;
  engine::Label* textPosition;
  engine::Label* textTime;
};

// The shared card of the won and lost panels: title, track thumbnail, position, time and reward.
ResultWidgets ResultCard(engine::Engine& e, Object& panel, const std::string& heading, Color headingColor) {
  AddImage(panel, kPanelDim).blocksPointer = true;
  Object& card = Widget(e, panel, "Card", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1200, 860});
  AddImage(card, kCard, 36);
  Text(e, card, "Text_Heading", heading, {0.5f, 1}, {0.5f, 1}, {0, -30}, {1100, 110}, 88, headingColor);
  ResultWidgets w{};
  w.textLevelTitle = &Text(e, card, "Text_LevelTitle", "LEVEL 1", {0.5f, 1}, {0.5f, 1}, {0, -150}, {1100, 70}, 54);
  Object& thumb = Widget(e, card, "Image_Track", {0, 1}, {0, 1}, {60, -250}, {480, 300});
  w.imageTrack = &AddImage(thumb, kWhite, 12);
  w.imageTrack->preserveAspect = true;
  auto row = [&](const char* name, const char* caption, float y) -> engine::Label& {
    Text(e, card, std::string(name) + "Caption", caption, {0, 1}, {0, 1}, {600, y}, {260, 80}, 44,
         {0.75f, 0.8f, 0.9f, 1}, engine::TextAlign::Left);
    return Text(e, card, name, "", {0, 1}, {0, 1}, {870, y}, {280, 80}, 52, kWhite, engine::TextAlign::Right);
  };
  w.textPosition = &row("Text_Position", "POSITION", -250);
  w.textTime = &row("Text_Time", "TIME", -360);
  w.textReward = &row("Text_Reward", "REWARD", -470);
  w.textReward->color = kGold;
  return w;
}

}  // namespace

engine::Object& BuildRaceContents(engine::Engine& e) {
  Object& root = e.CreateObject("Race");

  // The race manager first: the display and the trackers find it by name.
  auto& manager = e.CreateObject("RaceManager", &root).AddComponent<kalo::RaceManager>();
  (void)manager;

  // Chase camera.
  Object& camera = e.CreateObject("VehicleCamera", &root);
  camera.AddComponent<engine::Camera>().fieldOfView = 60;
  camera.AddComponent<engine::ChaseCamera>();
  // No light of its own: every track brings a sun that suits its theme.

  // ---- the display ----
  Object& uiObject = e.CreateObject("RaceUI", &root);
  auto& canvas = uiObject.AddComponent<engine::Canvas>();
  canvas.referenceResolution = {1920, 1080};
  canvas.matchHeight = 1;  // landscape phones differ in width: keep the height
  canvas.sortOrder = 10;
  auto& ui = uiObject.AddComponent<kalo::RaceUI>();
  uiObject.AddComponent<kalo::RaceKeys>();

  // In-race panel.
  Object& ingame = Stretch(e, uiObject, "IngamePanel");
  auto& ingameScript = ingame.AddComponent<kalo::UI_IngamePanel>();
  ui.ingamePanel = &ingame;

  // Position and lap, top left; time, top middle.
  Object& infoBack = Widget(e, ingame, "Image_Info", {0, 1}, {0, 1}, {30, -30}, {420, 200});
  AddImage(infoBack, {0, 0, 0, 0.45f}, 24).blocksPointer = false;
  Text(e, infoBack, "Text_PositionCaption", "POS", {0, 1}, {0, 1}, {24, -10}, {140, 90}, 44, {0.8f, 0.85f, 0.95f, 1},
       engine::TextAlign::Left);
  ui.textPosition = &Text(e, infoBack, "Text_Position", "1/1", {0, 1}, {0, 1}, {170, -6}, {230, 96}, 72, kWhite,
                          engine::TextAlign::Left);
  Text(e, infoBack, "Text_LapCaption", "LAP", {0, 1}, {0, 1}, {24, -104}, {140, 90}, 44, {0.8f, 0.85f, 0.95f, 1},
       engine::TextAlign::Left);
  ui.textCurrentLap = &Text(e, infoBack, "Text_Lap", "1/1", {0, 1}, {0, 1}, {170, -100}, {230, 96}, 72, kWhite,
                            engine::TextAlign::Left);
  Object& timerBack = Widget(e, ingame, "Image_Timer", {0.5f, 1}, {0.5f, 1}, {0, -30}, {320, 110});
  AddImage(timerBack, {0, 0, 0, 0.45f}, 24).blocksPointer = false;
  ui.textTimer = &Text(e, timerBack, "Text_Timer", "00:00", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 100}, 72);

  // Pause, camera and reset, top right.
  MakeButton(e, ingame, "Button_Pause", "II", {1, 1}, {1, 1}, {-30, -30}, {130, 130}, kButtonAlt,
             Call(ui, &kalo::RaceUI::ShowPausePanel));
  MakeButton(e, ingame, "Button_Camera", "CAM", {1, 1}, {1, 1}, {-180, -30}, {170, 130}, kButtonAlt,
             Call(ui, &kalo::RaceUI::ChangeCamera));
  MakeButton(e, ingame, "Button_Reset", "RESET", {1, 1}, {1, 1}, {-370, -30}, {200, 130}, kButtonAlt,
             Call(ui, &kalo::RaceUI::ResetCar));

  // Nitro gauge and button, right side above the gas zone (the bottom third of the screen).
  Object& gaugeBack = Widget(e, ingame, "Image_NOSBack", {1, 0.5f}, {1, 0.5f}, {-40, 150}, {300, 36});
  AddImage(gaugeBack, {0, 0, 0, 0.55f}, 18).blocksPointer = false;
  Object& gauge = Stretch(e, gaugeBack, "Image_NOS");
  auto& gaugeImage = AddImage(gauge, {0.2f, 0.8f, 1, 1}, 18);
  gaugeImage.fillMethod = engine::FillMethod::Horizontal;
  gaugeImage.fillAmount = 0;
  gaugeImage.blocksPointer = false;
  ui.imageNOS = &gaugeImage;
  ingameScript.imageNOS = &gaugeImage;
  ui.buttonNOS = &MakeButton(e, ingame, "Button_NOS", "NOS", {1, 0.5f}, {1, 0.5f}, {-80, 20}, {220, 220},
                             {0.95f, 0.35f, 0.1f, 1}, Call(ui, &kalo::RaceUI::NOSOn));

  // Pedal hints over the touch zones; they let touches through.
  Object& brakeHint = Widget(e, ingame, "Image_Brake", {0, 0}, {0, 0}, {30, 30}, {300, 150});
  AddImage(brakeHint, {0.9f, 0.2f, 0.2f, 0.25f}, 30).blocksPointer = false;
  AddLabel(Stretch(e, brakeHint, "Text"), "BRAKE", 56, {1, 1, 1, 0.8f});
  Object& gasHint = Widget(e, ingame, "Image_Gas", {1, 0}, {1, 0}, {-30, 30}, {300, 150});
  AddImage(gasHint, {0.2f, 0.9f, 0.3f, 0.25f}, 30).blocksPointer = false;
  AddLabel(Stretch(e, gasHint, "Text"), "GAS", 56, {1, 1, 1, 0.8f});

  // Start lights: three dark lamps whose red lights come on in turn.
  Object& lights = Widget(e, uiObject, "StartLights", {0.5f, 1}, {0.5f, 1}, {0, -170}, {560, 200});
  AddImage(lights, {0.05f, 0.05f, 0.05f, 0.85f}, 40).blocksPointer = false;
  ui.startLights = &lights;
  for (int n = 0; n < 3; ++n) {
    Object& lamp = Widget(e, lights, "Lamp " + std::to_string(n + 1), {0.5f, 0.5f}, {0.5f, 0.5f},
                          {static_cast<float>((n - 1) * 175), 0}, {150, 150});
    AddImage(lamp, {0.2f, 0.05f, 0.05f, 1}, 75).blocksPointer = false;
    Object& on = Stretch(e, lamp, "Light " + std::to_string(n + 1));
    AddImage(on, {1, 0.1f, 0.05f, 1}, 75).blocksPointer = false;
    on.SetActive(false);
    ui.lights.emplace_back(&on);
  }
  // Green when the cars go: covers the lamps for a second.
  Object& go = Stretch(e, lights, "Light Go");
  AddImage(go, {0.1f, 0.75f, 0.25f, 1}, 40).blocksPointer = false;
  AddLabel(Stretch(e, go, "Text"), "GO!", 130);
  go.SetActive(false);
  ui.goLight = &go;

  // Pause panel.
  Object& pause = Stretch(e, uiObject, "PausePanel");
  AddImage(pause, kPanelDim);
  auto& pauseScript = pause.AddComponent<kalo::UI_PausePanel>();
  Object& pauseCard = Widget(e, pause, "Card", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {700, 720});
  AddImage(pauseCard, kCard, 36);
  Text(e, pauseCard, "Text_Title", "PAUSED", {0.5f, 1}, {0.5f, 1}, {0, -40}, {600, 120}, 90);
  MakeButton(e, pauseCard, "Button_Resume", "RESUME", {0.5f, 1}, {0.5f, 1}, {0, -200}, {520, 130}, kButton,
             Call(pauseScript, &kalo::UI_PausePanel::ButtonResume));
  MakeButton(e, pauseCard, "Button_Restart", "RESTART", {0.5f, 1}, {0.5f, 1}, {0, -360}, {520, 130}, kButtonAlt,
             Call(pauseScript, &kalo::UI_PausePanel::ButtonRestart));
  MakeButton(e, pauseCard, "Button_Home", "HOME", {0.5f, 1}, {0.5f, 1}, {0, -520}, {520, 130}, kButtonAlt,
             Call(pauseScript, &kalo::UI_PausePanel::ButtonHome));
  ui.pausePanel = &pause;
  ingameScript.pausePanel = &pause;
  pause.SetActive(false);

  // Won panel.
  Object& won = Stretch(e, uiObject, "WonPanel");
  auto& win = won.AddComponent<kalo::UI_WinPanel>();
  ResultWidgets ww = ResultCard(e, won, "YOU WON!", kGold);
  win.imageTrack = ww.imageTrack;
  win.textLevelTitle = ww.textLevelTitle;
  win.textReward = ww.textReward;
  win.textPosition = ww.textPosition;
  win.textTime = ww.textTime;
  Object& wonCard = *won.FindChild("Card");
  MakeButton(e, wonCard, "Button_Home", "HOME", {0.5f, 0}, {0.5f, 0}, {-370, 50}, {320, 120}, kButtonAlt,
             Call(win, &kalo::UI_WinPanel::Home));
  win.buttonNextLevel = &MakeButton(e, wonCard, "Button_NextLevel", "NEXT", {0.5f, 0}, {0.5f, 0}, {0, 50},
                                    {320, 120}, kButton, Call(win, &kalo::UI_WinPanel::NextLevel))
                             .object();
  MakeButton(e, wonCard, "Button_Share", "SHARE", {0.5f, 0}, {0.5f, 0}, {370, 50}, {320, 120}, kButtonAlt,
             Call(win, &kalo::UI_WinPanel::FacebookShare));
  win.buttonLeaderboard = &MakeButton(e, wonCard, "Button_Leaderboard", "RANKS", {0.5f, 0}, {0.5f, 0}, {0, 190},
                                      {320, 100}, kButtonAlt, Call(win, &kalo::UI_WinPanel::ShowLeaderboard))
                               .object();
  ui.wonPanel = &won;
  won.SetActive(false);

  // Lost panel.
  Object& lost = Stretch(e, uiObject, "LostPanel");
  auto& lose = lost.AddComponent<kalo::UI_LosePanel>();
  ResultWidgets lw = ResultCard(e, lost, "YOU LOST", {0.9f, 0.4f, 0.35f, 1});
  lose.imageTrack = lw.imageTrack;
  lose.textLevelTitle = lw.textLevelTitle;
  lose.textReward = lw.textReward;
  lose.textPosition = lw.textPosition;
  lose.textTime = lw.textTime;
  Object& lostCard = *lost.FindChild("Card");
  MakeButton(e, lostCard, "Button_Home", "HOME", {0.5f, 0}, {0.5f, 0}, {-200, 50}, {360, 120}, kButtonAlt,
             Call(lose, &kalo::UI_LosePanel::Home));
  MakeButton(e, lostCard, "Button_Restart", "RETRY", {0.5f, 0}, {0.5f, 0}, {200, 50}, {360, 120}, kButton,
             Call(lose, &kalo::UI_LosePanel::RestartLevel));
  lose.buttonLeaderboard = &MakeButton(e, lostCard, "Button_Leaderboard", "RANKS", {0.5f, 0}, {0.5f, 0}, {0, 190},
                                       {320, 100}, kButtonAlt, Call(lose, &kalo::UI_LosePanel::ShowLeaderboard))
                                .object();
  ui.lostPanel = &lost;
  lost.SetActive(false);

  return root;
}

void RegisterRaceTemplate(engine::Engine& engine) {
  engine.resources().RegisterTemplate(kRaceTemplatePath, [](engine::Engine& e) -> engine::Object& {
    return BuildRaceContents(e);
  });
}

}  // namespace content
