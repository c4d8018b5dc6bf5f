#include "apps/game_state.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include "tests/testing/temp_folder.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "apps/app.h"
#include "platform/backends/headless/headless.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A phone of 844 x 390 CSS pixels at a device pixel ratio of 2, as the page sees it.
constexpr double kRatio = 2;
constexpr int kWidth = 1688, kHeight = 780;

struct Phone {
  Phone() {
    dir = temp.path() / "data";
    app::Options o;
    o.headless = true;
    o.dataDir = dir.string();
    o.windowWidth = kWidth;
    o.windowHeight = kHeight;
    game = app::StartGame(o);
    backend = std::make_unique<engine::HeadlessBackend>(*game->engine);
    backend->RunFrames(3);
  }
  ~Phone() {
    backend.reset();
    game.reset();
  }
  json State() { return json::parse(app::GameStateJson(*game->engine, kRatio)); }
  static const json* Button(const json& state, const std::string& name) {
    for (const json& b : state["buttons"])
      if (b["name"] == name) return &b;
    return nullptr;
  }
  // Taps the middle of a rectangle given in CSS pixels, as a finger on the page would.
  void Tap(const json& rect, int64_t finger = 1) {
    engine::Vec2 at{static_cast<float>((rect["x"].get<double>() + rect["w"].get<double>() / 2) * kRatio),
                    static_cast<float>(kHeight - (rect["y"].get<double>() + rect["h"].get<double>() / 2) * kRatio)};
    game->engine->input().PressPointer(at, finger);
    backend->Frame();
    game->engine->input().ReleasePointer(finger);
    backend->RunFrames(5);
  }
  kalo::testing::TempFolder temp{"state"};  // outlives the game, which writes into it to the end
  fs::path dir;
  std::unique_ptr<app::Game> game;
  std::unique_ptr<engine::HeadlessBackend> backend;
};

TEST(GameState, TheMenusButtonRectanglesLeadIntoARace) {
  Phone phone;
  json s = phone.State();
  EXPECT_EQ(s["scene"], "menu");
  EXPECT_TRUE(s["race"].is_null());
  EXPECT_NE(std::find(s["panels"].begin(), s["panels"].end(), "PANEL_MAIN"), s["panels"].end()) << s.dump();
  for (const json& b : s["buttons"]) {
    SCOPED_TRACE(b.dump());
    EXPECT_GE(b["x"].get<double>(), 0);
    EXPECT_GE(b["y"].get<double>(), 0);
    EXPECT_LE(b["x"].get<double>() + b["w"].get<double>(), kWidth / kRatio + 0.01);
    EXPECT_LE(b["y"].get<double>() + b["h"].get<double>(), kHeight / kRatio + 0.01);
  }

  // Race is pressed on each panel it shows on, by the rectangle the state gives, until a race starts.
  for (int step = 0; step < 6 && s["scene"] == "menu"; ++step) {
    const json* race = Phone::Button(s, "Button_Race");
    ASSERT_TRUE(race) << s.dump();
    phone.Tap(*race);
    phone.backend->RunFrames(10);
    s = phone.State();
  }
  ASSERT_EQ(s["scene"], "race");
  EXPECT_NE(std::find(s["panels"].begin(), s["panels"].end(), "IngamePanel"), s["panels"].end()) << s["panels"];
  ASSERT_TRUE(s["race"].is_object());
  EXPECT_GT(s["race"]["laps"].get<int>(), 0);
  EXPECT_GT(s["race"]["cars"].get<int>(), 1);
  EXPECT_FALSE(s["race"]["finished"].get<bool>());

  // The gas area is the lower right of the viewport.
  const json* gas = Phone::Button(s, "Area_Gas");
  ASSERT_TRUE(gas);
  EXPECT_GT(gas->at("x").get<double>(), 0);
  EXPECT_NEAR(gas->at("y").get<double>() + gas->at("h").get<double>(), kHeight / kRatio, 0.01);
  ASSERT_TRUE(Phone::Button(s, "Button_Camera"));
  phone.Tap(*Phone::Button(s, "Button_Camera"), 2);
  EXPECT_EQ(phone.State()["race"]["camera"], 1);
}

TEST(GameState, RenderFactsComeWithTheStateAndItsRectanglesFollowTheCanvasRatio) {
  // The canvas at one pixel per CSS pixel of a ratio-2 phone: 1688 x 780 pixels are 1688 x 780 CSS pixels.
  Phone phone;
  app::RenderFacts r;
  r.pixelRatio = 1;
  r.deviceRatio = 2;
  r.canvasWidth = kWidth;
  r.canvasHeight = kHeight;
  r.sceneWidth = 1131;
  r.sceneHeight = 523;
  r.scale = 0.85;
  r.frameMs = 31.5;
  r.gameMs = 2.25;
  r.preset = "low";
  r.rendererSpeed = "slow";
  r.drawCalls = 69;
  r.triangles = 15409;
  r.frames = 120;
  json s = json::parse(app::GameStateJson(*phone.game->engine, r));
  const json& render = s["render"];
  EXPECT_EQ(render["pixelRatio"], 1);
  EXPECT_EQ(render["deviceRatio"], 2);
  EXPECT_EQ(render["canvas"], json::array({kWidth, kHeight}));
  EXPECT_EQ(render["scene"], json::array({1131, 523}));
  EXPECT_EQ(render["scale"], 0.85);
  EXPECT_EQ(render["frameMs"], 31.5);
  EXPECT_EQ(render["gameMs"], 2.25);
  EXPECT_EQ(render["preset"], "low");
  EXPECT_EQ(render["rendererSpeed"], "slow");
  EXPECT_EQ(render["drawCalls"], 69);
  EXPECT_EQ(render["triangles"], 15409);
  EXPECT_EQ(render["frames"], 120);
  json atDeviceRatio = phone.State();
  const json* race = Phone::Button(s, "Button_Race");
  const json* same = Phone::Button(atDeviceRatio, "Button_Race");
  ASSERT_TRUE(race && same);
  EXPECT_NEAR(race->at("x").get<double>(), same->at("x").get<double>() * kRatio, 0.01);
  EXPECT_NEAR(race->at("w").get<double>(), same->at("w").get<double>() * kRatio, 0.01);
  EXPECT_FALSE(atDeviceRatio.contains("render")) << "only asked for";
}

}  // namespace
