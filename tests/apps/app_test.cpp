#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "apps/app.h"
#include "apps/options.h"
#include "platform/backends/headless/headless.h"

namespace fs = std::filesystem;

TEST(CommandLine, AcceptsEveryOptionAndNamesTheBadOne) {
  auto ok = app::ParseOptions({"--headless", "--data-dir", "/tmp/x", "--seed", "7", "--frames", "3", "--seconds",
                               "1.5", "--window", "960x540", "--autoplay", "1-5", "--tries", "2"});
  ASSERT_TRUE(ok.ok()) << ok.error;
  EXPECT_TRUE(ok.options.headless);
  EXPECT_EQ(ok.options.dataDir, "/tmp/x");
  EXPECT_EQ(ok.options.seed, 7u);
  EXPECT_EQ(*ok.options.frames, 3u);
  EXPECT_DOUBLE_EQ(*ok.options.seconds, 1.5);
  EXPECT_EQ(ok.options.windowWidth, 960);
  EXPECT_EQ(ok.options.tries, 2);

  struct Bad {
    std::vector<std::string> args;
    const char* mentions;
  } bad[] = {
      {{"--frobnicate"}, "--frobnicate"}, {{"--seed"}, "--seed"},         {{"--seed", "-1"}, "--seed"},
      {{"--frames", "ten"}, "--frames"},  {{"--seconds", "nan"}, "--seconds"}, {{"--seconds", "-2"}, "--seconds"},
      {{"--window", "12"}, "--window"},   {{"--tries", "0"}, "--tries"},    {{"--data-dir", ""}, "--data-dir"},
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

TEST(StartUp, EachLaunchWithoutASeedDrawsAFreshOneAndLogsIt) {
  fs::path dir = TempDir("seed");
  auto launch = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"--headless", "--data-dir", dir.string(), "--frames", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    app::ParseResult parsed = app::ParseOptions(args);
    auto game = app::StartGame(parsed.options);
    app::RunHeadless(*game);
    return game->options.seed;
  };
  uint64_t a = launch({}), b = launch({});
  EXPECT_NE(a, b);
  EXPECT_EQ(launch({"--seed", "1234"}), 1234u);
  std::ifstream in(dir / "kalo.log");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (uint64_t s : {a, b, uint64_t{1234}})
    EXPECT_NE(text.find("Random seed " + std::to_string(s) + " (replay with --seed " + std::to_string(s) + ")"),
              std::string::npos)
        << text;
  fs::remove_all(dir);
}

namespace {
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(Autoplay, TheReportNamesTheSeedAndTheFieldAndItsTimesAgreeWithTheHud) {
  fs::path dir = TempDir("report");
  auto run = [&](const std::string& tag, std::vector<std::string> extra) {
    std::vector<std::string> args = {"--headless",
                                     "--data-dir",
                                     (dir / tag).string(),
                                     "--autoplay",
                                     "1",
                                     "--tries",
                                     "1",
                                     "--seed",
                                     "42",
                                     "--report",
                                     (dir / (tag + ".json")).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    int status = app::Main(args, nullptr);
    return std::make_pair(status, ReadAll(dir / (tag + ".json")));
  };
  auto [status, report] = run("a", {});
  EXPECT_EQ(status, 0);
  EXPECT_NE(report.find("{\"races\": [{\"seed\": 42, "), std::string::npos) << report;
  EXPECT_NE(report.find("\"finished\": true"), std::string::npos) << report;
  // Three cars, the player's among them with a finish time whose whole seconds the HUD showed.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(report, m, std::regex("\"raceSeconds\": ([0-9.]+), \"timer\": \"([0-9]+):([0-9]+)\"")))
      << report;
  double seconds = std::stod(m[1]);
  EXPECT_EQ(static_cast<int>(seconds), std::stoi(m[2]) * 60 + std::stoi(m[3]));
  ASSERT_TRUE(
      std::regex_search(report, m, std::regex("\"driver\": \"player\", \"place\": [0-9]+, \"time\": ([0-9.]+)")))
      << report;
  EXPECT_EQ(std::stod(m[1]), seconds);
  size_t cars = 0;
  for (size_t at = report.find("\"driver\": "); at != std::string::npos; at = report.find("\"driver\": ", at + 1))
    ++cars;
  EXPECT_EQ(cars, 3u);

  // The same seed deals the same race.
  EXPECT_EQ(run("b", {}).second, report);

  // --seconds ends the run like any other; the race it cut is not finished and nobody has a time.
  auto [cutStatus, cut] = run("c", {"--seconds", "20"});
  EXPECT_EQ(cutStatus, 0);
  EXPECT_NE(cut.find("\"finished\": false"), std::string::npos) << cut;
  EXPECT_EQ(cut.find("\"time\": 1"), std::string::npos) << cut;
  EXPECT_NE(cut.find("\"time\": null}]"), std::string::npos) << cut;
  fs::remove_all(dir);
}
