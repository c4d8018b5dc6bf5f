/*
 * Runs the screenshot tool and the profile wipe inside a real engine, without a window. For
 * screenshots, a rig ticks the engine at 60 frames a second, answers the capture requests the tool
 * queued with a made-up picture and lets the encoder finish, so the tests can count captures, log
 * lines and files. The wipe test plays a profile into an SQLite file, loads a scene holding the
 * wiping component, and then saves again to see what reaches the disk.
 */
#include "services/dev_tools.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include "tests/testing/temp_folder.h"

#include <filesystem>
#include <fstream>

#include "content/menu_scene.h"
#include "data/game.h"
#include "data/game_data.h"
#include "platform/backends/desktop/desktop.h"
#include "platform/engine/settings.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A backend stand-in that "draws" every frame as a small grey picture and answers captures with it.
struct ScreenshotRig {
  Engine e{{.screenWidth = 8, .screenHeight = 4}};
  // Borrowed: the engine owns the encoder as its PngEncoder service, so the pointer is good as
  // long as e lives.
  ThreadedPngEncoder* encoder = nullptr;
  int captures = 0;
  kalo::testing::TempFolder temp{"shots"};
  fs::path folder = temp / "shots";  // not made yet: the tool makes it

  ScreenshotRig() {
    // The downcast holds because the service returned is the ThreadedPngEncoder just handed over.
    encoder = static_cast<ThreadedPngEncoder*>(&e.SetService<PngEncoder>(std::make_unique<ThreadedPngEncoder>()));
    e.settings().SetString(kalo::keys::kScreenshotFolder.name, folder.string());
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      e.Tick(1.0f / 60);
      // The requests are taken out before any is answered, so one queued by an answer waits for
      // the next frame instead of changing the list during the loop.
      auto pending = std::move(e.requests().captures);
      e.requests().captures.clear();
      for (auto& answer : pending) {
        ++captures;
        auto pic = std::make_shared<Picture>();
        pic->width = 8;
        pic->height = 4;
        pic->rgba.assign(8 * 4 * 4, 128);
        answer(pic);
      }
      // Flushing and delivering within the frame keeps the threaded encoder in step, so results do
      // not depend on thread timing.
      encoder->Flush();
      encoder->Deliver();
    }
  }
};

}  // namespace

TEST(AutoScreenshotTool, TimeFactorOfTwoOrLessNeverCaptures) {
  ScreenshotRig rig;
  rig.e.CreateObject("Shots").AddComponent<kalo::AutoScreenshot>(rig.encoder).timeFactor = 2;
  // 400 frames are about 6.7 s, several times the factor, so a capture would have had time to
  // come.
  rig.Frames(400);
  EXPECT_EQ(rig.captures, 0);
  EXPECT_FALSE(fs::exists(rig.folder));
}

TEST(AutoScreenshotTool, WritesAPngEveryCycleUnderTheFrameTimeNameAndHoldsWhilePaused) {
  ScreenshotRig rig;
  LogCapture cap(rig.e.log());
  rig.e.CreateObject("Shots").AddComponent<kalo::AutoScreenshot>(rig.encoder).timeFactor = 2.5f;
  rig.e.SetGameSpeed(0);
  rig.Frames(400);
  EXPECT_EQ(rig.captures, 0) << "the wait is in game time";
  rig.e.SetGameSpeed(1);
  // 2.5 s are 150 frames, which leaves 10 to spare. The second run ends at 320 frames, past the
  // 300 that two cycles need.
  rig.Frames(160);  // 2.5 s and a few frames
  ASSERT_EQ(rig.captures, 1);
  // The number in the name is the frame time, 1/60 s, not a counter or a clock.
  std::string path = (rig.folder / "Screenshot0.01666667.png").string();
  EXPECT_EQ(cap.Count("Took Screenshot at " + path), 1);
  std::ifstream f(path, std::ios::binary);
  char sig[8] = {};
  f.read(sig, 8);
  // A PNG file starts with a non-text byte followed by the letters PNG, hence the offset of 1.
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  rig.Frames(160);
  EXPECT_EQ(rig.captures, 2);
  EXPECT_EQ(cap.Count("Took Screenshot at " + path), 2) << "equal frame times: the same file, replaced";
}

TEST(AutoScreenshotTool, AFileThatCannotBeWrittenEndsTheTool) {
  ScreenshotRig rig;
  fs::create_directories(rig.folder);
  std::ofstream(rig.folder / "blocker") << "x";
  // The folder setting names an ordinary file, so no screenshot can be created beneath it.
  rig.e.settings().SetString(kalo::keys::kScreenshotFolder.name, (rig.folder / "blocker").string());
  LogCapture cap(rig.e.log());
  rig.e.CreateObject("Shots").AddComponent<kalo::AutoScreenshot>(rig.encoder).timeFactor = 3;
  // 600 frames are 10 s, enough for three cycles of 3 s; a single capture shows that the tool
  // stopped after the failure.
  rig.Frames(600);
  EXPECT_EQ(rig.captures, 1);
  EXPECT_EQ(cap.CountContaining("Took Screenshot at "), 1);
  EXPECT_EQ(cap.Count(LogLevel::Error), 1);
}

TEST(DeletePlayer, WipesTheStoreAndTheLoadedProfileSoNothingOldIsWrittenBack) {
  kalo::testing::TempFolder temp("wipe");
  Log log;
  Engine e;
  e.SetSettingsStore(OpenSqliteSettings((temp / "settings.db").string(), log));
  // Registered first, the menu is scene 0, which the load below asks for.
  e.RegisterScene(content::kMenuSceneName, content::BuildMenuScene);
  e.RegisterScene("Dev", [](Engine& en) { en.CreateObject("Wipe").AddComponent<kalo::deleteplayer>(); });
  e.LoadScene(0);
  e.Tick(1.0f / 60);
  kalo::GAME& game = *kalo::GAME::instance;
  game.user.coins = 40000;
  game.SaveUser();
  game.UnlockCar(*kalo::GameData::instance->GetCarById(3));
  // The reference to game is used again after this load, so the test relies on the GAME object
  // outliving the menu scene.
  e.LoadScene("Dev");
  e.Tick(1.0f / 60);
  EXPECT_TRUE(e.settings().Snapshot().empty());
  EXPECT_EQ(game.user.coins, 2500) << "the purse shown is a new player's";
  EXPECT_EQ(kalo::GAME::IdList(game.user.carsOwned), "0,");
  // A later sound toggle and a coin save store the new player's values, never the old ones.
  game.UpdateSound(!game.user.isSoundEnabled);
  game.SaveUser();
  // A second store opened on the same file shows what was really written, not what the engine
  // holds in memory.
  auto stored = OpenSqliteSettings((temp / "settings.db").string(), log)->Snapshot();
  EXPECT_EQ(std::get<int32_t>(stored["Kalo_Coins"]), 2500);
  // The starting garage "0," exists only in the loaded profile; neither of the two saves writes
  // that key.
  EXPECT_FALSE(stored.count("Kalo_CarsOwned"));
}
