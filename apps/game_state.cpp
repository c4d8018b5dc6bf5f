/*
 * Builds a JSON snapshot of the running game by reading its live objects anew on each call.
 * StateJson collects the pressable buttons, then looks for a RaceManager: finding one makes the
 * scene "race", otherwise it is "menu". In a race, RaceJson appends the touch pedals to the same
 * button array, so that array is moved into the result only at the end. Both public functions go
 * through StateJson, and the one taking RenderFacts adds the drawing figures.
 */
#include "apps/game_state.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "data/game.h"
#include "data/game_data.h"
#include "menus/ui_manager.h"
#include "menus/ui_save_notice.h"
#include "platform/physics/vehicle.h"
#include "race/race_manager.h"
#include "race/race_ui.h"

namespace app {

namespace {

using nlohmann::json;

// With a screen 720 pixels high and a ratio of 2, a rectangle at y 100 and 50 high gets y = (720 -
// 100 - 50) / 2 = 285 and h = 25. The ratio must not be zero; StateJson sees to that.
json RectJson(const std::string& name, const engine::Rect& r, float screenHeight, double ratio) {
  // The engine counts from the bottom-left; the page from the top-left.
  return {{"name", name},
          {"x", r.x / ratio},
          {"y", (screenHeight - r.y - r.height) / ratio},
          {"w", r.width / ratio},
          {"h", r.height / ratio}};
}

json Buttons(engine::Engine& e, double ratio) {
  json out = json::array();
  float h = static_cast<float>(e.screenHeight());
  engine::WidgetSystem& widgets = e.widgets();
  for (engine::Object* o : widgets.DrawOrder()) {
    auto* b = o->GetComponent<engine::Button>();
    if (!b || !b->interactable || !b->IsActiveAndEnabled()) continue;
    engine::Rect r = widgets.ScreenRect(*o);
    if (r.width <= 0 || r.height <= 0) continue;
    // Only a button that a tap on its middle would reach: nothing drawn over it there.
    if (widgets.ButtonAt(r.Center()) != b) continue;
    // Names are not made unique: two pressable buttons of the same name give two entries.
    out.push_back(RectJson(o->name(), r, h, ratio));
  }
  return out;
}

// `buttons` is changed as well as read by the caller: the pedals are appended to it. A missing UI
// or car controller is allowed and leaves its fields at zero or false.
json RaceJson(engine::Engine& e, kalo::RaceManager& rm, json& buttons, double ratio) {
  auto* ui = rm.raceUI.Get();
  auto* car = rm.myCarController.Get();
  // Either sign is enough: the player's car is among the winners, or a result panel is showing. A
  // race that ends with a panel but without the car in that list therefore counts as finished too.
  bool finished = rm.myCar && std::find(rm.raceWinners.begin(), rm.raceWinners.end(), rm.myCar) != rm.raceWinners.end();
  if (ui)
    finished = finished || (ui->wonPanel && ui->wonPanel->activeInHierarchy()) ||
               (ui->lostPanel && ui->lostPanel->activeInHierarchy());
  bool driving = ui && ui->ingamePanel && ui->ingamePanel->activeInHierarchy() && !finished;
  // The pedals are areas of the screen, not widgets, so Buttons cannot find them. On a 1280x720
  // screen with halfX 640 and halfY 360, the brake is the lower left quarter and the gas the lower
  // right; at ratio 1 both start at y 360 on the page.
  if (driving && rm.halfX > 0 && rm.halfY > 0) {
    float w = static_cast<float>(e.screenWidth()), h = static_cast<float>(e.screenHeight());
    float hx = static_cast<float>(rm.halfX), hy = static_cast<float>(rm.halfY);
    buttons.push_back(RectJson("Area_Brake", {0, 0, hx, hy}, h, ratio));
    buttons.push_back(RectJson("Area_Gas", {hx, 0, w - hx, hy}, h, ratio));
  }
  // The factor 3.6 turns metres per second into km/h, so 25 becomes 90. The absolute value keeps
  // the speed positive in reverse.
  return {{"lap", rm.myCar ? rm.myCar->currentLap : 0},
          {"laps", rm.totalLaps},
          {"place", rm.currentPosition},
          {"cars", rm.raceCars.size()},
          {"speedKmh", car ? std::fabs(car->forwardSpeed()) * 3.6 : 0.0},
          {"throttle", car ? car->gas : 0.0f},
          {"brake", car ? car->brake : 0.0f},
          {"steer", car ? car->steering : 0.0f},
          {"nitro", ui ? ui->nosValue : 0.0f},
          {"nitroOn", ui && ui->isNOSOn},
          {"camera", rm.currentCamera},
          {"finished", finished}};
}

}  // namespace

namespace {

json StateJson(engine::Engine& e, double pixelRatio) {
  // Written as a negated comparison so that NaN falls back to 1 along with zero and negative
  // ratios, before anything is divided by it.
  if (!(pixelRatio > 0)) pixelRatio = 1;
  json state;
  json buttons = Buttons(e, pixelRatio);
  json panels = json::array();
  kalo::RaceManager* rm = e.FindComponent<kalo::RaceManager>();
  if (rm) {
    state["scene"] = "race";
    if (auto* ui = rm->raceUI.Get())
      for (auto* panel : {&ui->ingamePanel, &ui->pausePanel, &ui->wonPanel, &ui->lostPanel})
        if (engine::Object* o = panel->Get(); o && o->activeInHierarchy()) panels.push_back(o->name());
    state["race"] = RaceJson(e, *rm, buttons, pixelRatio);
  } else {
    state["scene"] = "menu";
    if (auto* ui = kalo::UIManager::instance.Get())
      for (auto& panel : ui->panels)
        if (engine::Object* o = panel.Get(); o && o->activeInHierarchy()) panels.push_back(o->name());
    state["race"] = nullptr;
  }
  // Without a GAME instance the keys for coins, sound and unlocked levels are left out altogether
  // rather than set to null.
  if (auto* game = kalo::GAME::instance.Get()) {
    state["coins"] = game->user.coins;
    // The sound switch as the menus show it: on only while the player wants sound and it can play.
    state["soundShown"] = game->user.isSoundEnabled && !e.audio().blocked;
    // Counted from the settings store, one entry per catalog level; only a stored value of exactly
    // 1 counts as unlocked.
    int unlocked = 0;
    if (auto* data = kalo::GameData::instance.Get())
      for (size_t i = 0; i < data->levels.size(); ++i)
        unlocked += kalo::Read(e.settings(), kalo::keys::kLevelUnlocked, static_cast<int>(i)) == 1;
    state["unlockedLevels"] = unlocked;
  }
  // The menus' "progress is not being saved" line, as the player sees it (null while hidden).
  state["saveNotice"] = nullptr;
  // The label must be active in the hierarchy: text left in a hidden label is not reported.
  if (auto* notice = e.FindComponent<kalo::UI_SaveNotice>())
    if (engine::Label* label = notice->label.Get(); label && label->object().activeInHierarchy())
      state["saveNotice"] = label->text;
  state["panels"] = std::move(panels);
  state["buttons"] = std::move(buttons);
  return state;
}

}  // namespace

std::string GameStateJson(engine::Engine& e, double pixelRatio) { return StateJson(e, pixelRatio).dump(); }

std::string GameStateJson(engine::Engine& e, const RenderFacts& r) {
  // The same pixelRatio scales the rectangles and is reported under "render", so a reader can turn
  // them back into buffer pixels.
  json state = StateJson(e, r.pixelRatio);
  state["render"] = {{"pixelRatio", r.pixelRatio},
                     {"deviceRatio", r.deviceRatio},
                     {"canvas", {r.canvasWidth, r.canvasHeight}},
                     {"scene", {r.sceneWidth, r.sceneHeight}},
                     {"scale", r.scale},
                     {"frameMs", r.frameMs},
                     {"gameMs", r.gameMs},
                     {"preset", r.preset},
                     {"rendererSpeed", r.rendererSpeed},
                     {"drawCalls", r.drawCalls},
                     {"triangles", r.triangles},
                     {"frames", r.frames}};
  return state.dump();
}

}  // namespace app
