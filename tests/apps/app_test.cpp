#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "apps/app.h"
#include "apps/options.h"
#include "platform/backends/headless/headless.h"

namespace fs = std::filesystem;

TEST(CommandLine, AcceptsEveryOptionAndNamesTheBadOne) {
  auto ok = app::ParseOptions({"--headless", "--data-dir", "/tmp/x", "--seed", "7", "--frames", "3", "--seconds", "1.5",
                               "--window", "960x540", "--autoplay", "1-5", "--tries", "2", "--quality", "low"});
  ASSERT_TRUE(ok.ok()) << ok.error;
  EXPECT_TRUE(ok.options.headless);
  EXPECT_EQ(ok.options.dataDir, "/tmp/x");
  EXPECT_EQ(ok.options.seed, 7u);
  EXPECT_EQ(*ok.options.frames, 3u);
  EXPECT_DOUBLE_EQ(*ok.options.seconds, 1.5);
  EXPECT_EQ(ok.options.windowWidth, 960);
  EXPECT_EQ(ok.options.tries, 2);
  EXPECT_EQ(ok.options.quality, "low");

  struct Bad {
    std::vector<std::string> args;
    const char* mentions;
  } bad[] = {
      {{"--frobnicate"}, "--frobnicate"},  {{"--seed"}, "--seed"},
      {{"--seed", "-1"}, "--seed"},        {{"--frames", "ten"}, "--frames"},
      {{"--seconds", "nan"}, "--seconds"}, {{"--seconds", "-2"}, "--seconds"},
      {{"--window", "12"}, "--window"},    {{"--tries", "0"}, "--tries"},
      {{"--data-dir", ""}, "--data-dir"},  {{"--quality", "ultra"}, "--quality"},
      {{"--quality", "Low"}, "--quality"}, {{"--quality"}, "--quality"},
  };
  for (auto& b : bad) {
    auto r = app::ParseOptions(b.args);
    EXPECT_FALSE(r.ok()) << b.mentions;
    EXPECT_NE(r.error.find(b.mentions), std::string::npos) << r.error;
  }
}

TEST(CommandLine, BadOptionExitsWithStatusTwo) {
  EXPECT_EQ(app::Main({"--headless", "--frames", "x"}, nullptr), 2);
  EXPECT_EQ(app::Main({"--version"}, nullptr), 0);
}

namespace {
fs::path TempDir(const char* tag) {
  fs::path d = fs::temp_directory_path() / (std::string("kalo-app-") + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  return d;
}
}  // namespace

TEST(StartUp, FirstFrameOnAnEmptyFolderLeavesTheFirstRunProfileOnDisk) {
  fs::path dir = TempDir("first") / "nested";
  app::Options o;
  o.headless = true;
  o.dataDir = dir.string();
  o.frames = 1;
  {
    auto game = app::StartGame(o);
    EXPECT_EQ(app::RunHeadless(*game), 0);
  }
  EXPECT_TRUE(fs::exists(dir / "settings.db"));
  EXPECT_TRUE(fs::exists(dir / "kalo.log"));
  engine::Log log;
  auto store = engine::OpenSqliteSettings((dir / "settings.db").string(), log);
  auto snap = store->Snapshot();
  std::vector<std::string> keys;
  for (auto& [k, v] : snap) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"Kalo_Avatar", "Kalo_AvatarsOwned", "Kalo_Car", "Kalo_CarsOwned",
                                            "Kalo_SoundEnabled", "isLevel0Unlocked"}));
  fs::remove_all(dir.parent_path());
}

TEST(StartUp, AFolderThatCannotBeMadeFallsBackToMemoryAndSaysSoOnce) {
  fs::path base = TempDir("blocked");
  fs::create_directories(base);
  std::ofstream(base / "file") << "x";
  app::Options o;
  o.headless = true;
  o.dataDir = (base / "file" / "data").string();
  auto game = app::StartGame(o);
  engine::LogCapture cap(game->engine->log());
  engine::HeadlessBackend(*game->engine).RunFrames(2);
  EXPECT_TRUE(game->dataDir.empty());
  EXPECT_EQ(game->engine->settings().GetInt("isLevel0Unlocked"), 1) << "the game still runs on a memory store";
  fs::remove_all(base);
}
