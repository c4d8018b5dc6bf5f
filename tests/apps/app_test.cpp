/*
 * Tests the application from its command line down to the files it leaves on disk. Some tests call
 * the option parser, StartGame() or Main() inside the test process; those about locking and
 * failing disks launch the real game as a child process and judge it by its exit status, error
 * output and files. Tests that touch the disk work in a temporary folder named after the test and
 * the process, and remove it at the end.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "apps/app.h"
#include "apps/options.h"
#include "platform/backends/headless/headless.h"
#include "platform/engine/settings.h"
#include "tests/apps/kalo_process.h"

namespace fs = std::filesystem;

TEST(CommandLine, AcceptsEveryOptionAndNamesTheBadOne) {
  auto ok = app::ParseOptions({"--headless", "--data-dir", "/tmp/x",    "--seed",
                               "7",          "--frames",   "3",         "--seconds",
                               "1.5",        "--window",   "960x540",   "--autoplay",
                               "1-5",        "--tries",    "2",         "--field-wait",
                               "90",         "--solo",     "--verbose", "--kill-after-saves",
                               "4",          "--quality",  "low"});
  // An ASSERT, because the checks below dereference frames and seconds, which hold values only if
  // parsing succeeded.
  ASSERT_TRUE(ok.ok()) << ok.error;
  EXPECT_TRUE(ok.options.headless);
  EXPECT_EQ(ok.options.dataDir, "/tmp/x");
  EXPECT_EQ(ok.options.seed, 7u);
  EXPECT_EQ(*ok.options.frames, 3u);
  EXPECT_DOUBLE_EQ(*ok.options.seconds, 1.5);
  EXPECT_EQ(ok.options.windowWidth, 960);
  EXPECT_EQ(ok.options.tries, 2);
  EXPECT_DOUBLE_EQ(ok.options.fieldWait, 90);
  EXPECT_TRUE(ok.options.solo);
  EXPECT_TRUE(ok.options.verbose);
  EXPECT_EQ(ok.options.killAfterSaves, 4u);
  // Scientific notation is accepted for seconds, whereas the table below expects hex floats, "inf"
  // and "nan" to be refused.
  EXPECT_DOUBLE_EQ(*app::ParseOptions({"--seconds", "2e3"}).options.seconds, 2000);
  EXPECT_EQ(ok.options.quality, "low");

  // Each entry is a command line that must fail, with the option name its error message must
  // contain. The seed 18446744073709551616 is 2^64, one more than a 64-bit unsigned integer can
  // hold.
  struct Bad {
    std::vector<std::string> args;
    const char* mentions;
  } bad[] = {
      {{"--frobnicate"}, "--frobnicate"},
      {{"--seed"}, "--seed"},
      {{"--seed", "-1"}, "--seed"},
      {{"--frames", "ten"}, "--frames"},
      {{"--seconds", "nan"}, "--seconds"},
      {{"--seconds", "-2"}, "--seconds"},
      {{"--window", "12"}, "--window"},
      {{"--tries", "0"}, "--tries"},
      {{"--field-wait", "-1"}, "--field-wait"},
      {{"--field-wait", "7200"}, "--field-wait"},
      {{"--data-dir", ""}, "--data-dir"},
      // What the C converters would let through: blanks, signs, hex, overflow, words for numbers.
      {{"--frames", " -1"}, "--frames"},
      {{"--frames", " 5"}, "--frames"},
      {{"--frames", "+5"}, "--frames"},
      {{"--frames", "5 "}, "--frames"},
      {{"--frames", "0x10"}, "--frames"},
      {{"--seed", "18446744073709551616"}, "--seed"},
      {{"--seconds", "1e19"}, "--seconds"},
      {{"--seconds", " 1"}, "--seconds"},
      {{"--seconds", "inf"}, "--seconds"},
      {{"--seconds", "0x1p3"}, "--seconds"},
      {{"--window", " 960x540"}, "--window"},
      {{"--window", "960x 540"}, "--window"},
      {{"--screenshot-after", "1e30", "f.png"}, "--screenshot-after"},
      {{"--kill-after-saves", "0"}, "--kill-after-saves"},
      {{"--quality", "ultra"}, "--quality"},
      {{"--quality", "Low"}, "--quality"},
      {{"--quality"}, "--quality"},
  };
  for (auto& b : bad) {
    auto r = app::ParseOptions(b.args);
    EXPECT_FALSE(r.ok()) << b.mentions;
    EXPECT_NE(r.error.find(b.mentions), std::string::npos) << r.error;
  }
}

// Status 2 means the command line was refused, which scripts can tell from a normal end (0) and
// from a folder in use (3, tested further down).
TEST(CommandLine, BadOptionExitsWithStatusTwo) {
  EXPECT_EQ(app::Main({"--headless", "--frames", "x"}, nullptr), 2);
  EXPECT_EQ(app::Main({"--headless", "--frames", " -1"}, nullptr), 2);
  EXPECT_EQ(app::Main({"--version"}, nullptr), 0);
}

namespace {
// The process id keeps parallel test runs apart. The folder is deleted but not created, so a test
// that needs it to exist must create it.
fs::path TempDir(const char* tag) {
  fs::path d = fs::temp_directory_path() / (std::string("kalo-app-") + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  return d;
}
}  // namespace

TEST(StartUp, FirstFrameOnAnEmptyFolderLeavesTheFirstRunProfileOnDisk) {
  // Neither this folder nor its parent exists yet, so the game has to create both levels.
  fs::path dir = TempDir("first") / "nested";
  app::Options o;
  o.headless = true;
  o.dataDir = dir.string();
  o.frames = 1;
  {
    // The inner scope destroys the game before its database is opened a second time below.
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
  // The comparison is exact, order included: a key added to or dropped from the first run's
  // profile fails here until this list is updated.
  EXPECT_EQ(keys, (std::vector<std::string>{"Kalo_Avatar", "Kalo_AvatarsOwned", "Kalo_Car", "Kalo_CarsOwned",
                                            "Kalo_SoundEnabled", "isLevel0Unlocked"}));
  fs::remove_all(dir.parent_path());
}

TEST(StartUp, AFolderThatCannotBeMadeFallsBackToMemoryAndSaysSoOnce) {
  fs::path base = TempDir("blocked");
  fs::create_directories(base);
  // A regular file stands where a parent folder is needed, so creating the data folder fails even
  // for root, whom permission bits would not stop.
  std::ofstream(base / "file") << "x";
  app::Options o;
  o.headless = true;
  o.dataDir = (base / "file" / "data").string();
  auto game = app::StartGame(o);
  engine::LogCapture cap(game->engine->log());
  engine::HeadlessBackend(*game->engine).RunFrames(2);
  EXPECT_TRUE(game->dataDir.empty());
  EXPECT_EQ(game->engine->settings().GetInt("isLevel0Unlocked"), 1) << "the game still runs on a memory store";
  EXPECT_FALSE(game->engine->settings().saving()) << "and the menus say that nothing is saved";
  fs::remove_all(base);
}

TEST(StartUp, EachLaunchWithoutASeedDrawsAFreshOneAndLogsIt) {
  fs::path dir = TempDir("seed");
  // Each launch uses the same data folder and returns the seed the game settled on, whether drawn
  // or given.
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
  // One log must name all three seeds, so this also checks that a launch appends to the log and
  // does not overwrite it.
  std::ifstream in(dir / "kalo.log");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (uint64_t s : {a, b, uint64_t{1234}})
    EXPECT_NE(text.find("Random seed " + std::to_string(s) + " (replay with --seed " + std::to_string(s) + ")"),
              std::string::npos)
        << text;
  fs::remove_all(dir);
}

namespace {
// A file that cannot be opened reads as an empty string, which the JSON parser then rejects with
// an exception.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(Autoplay, TheReportNamesTheSeedAndTheFieldAndItsTimesAgreeWithTheHud) {
  fs::path dir = TempDir("report");
  // Each tag gets its own new data folder, so the runs start from the same first-run profile and a
  // reward won in one cannot alter the next. The reports of "a" and "b" are compared as whole
  // text, so a report must not contain anything that differs between runs, such as a path or the
  // time of day.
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
  nlohmann::json race = nlohmann::json::parse(report)["races"][0];
  EXPECT_EQ(race["seed"], 42);
  EXPECT_EQ(race["finished"], true);
  // Three cars, the player's among them with a finish time whose whole seconds the HUD showed.
  double seconds = race["raceSeconds"];
  std::string timer = race["timer"];
  std::smatch m;
  ASSERT_TRUE(std::regex_match(timer, m, std::regex("([0-9]+):([0-9]+)"))) << timer;
  // The HUD drops the fraction: a race of 83.4 seconds must show 1:23, as 1 * 60 + 23 = 83.
  EXPECT_EQ(static_cast<int>(seconds), std::stoi(m[1]) * 60 + std::stoi(m[2]));
  ASSERT_EQ(race["field"].size(), 3u) << race;
  // Cars finishing behind the result panel have their own, later times (or none yet).
  std::vector<double> times;
  for (auto& car : race["field"]) {
    if (car["driver"] == "player") EXPECT_EQ(car["time"], seconds);
    // Cars without a time are left out, so the order check below covers only the finishers, in the
    // order the report lists them.
    if (!car["time"].is_null()) times.push_back(car["time"]);
  }
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << race;

  // The same seed deals the same race.
  EXPECT_EQ(run("b", {}).second, report);

  // --seconds ends the run like any other; the race it cut is not finished and nobody has a time.
  auto [cutStatus, cut] = run("c", {"--seconds", "20"});
  EXPECT_EQ(cutStatus, 0);
  nlohmann::json cutRace = nlohmann::json::parse(cut)["races"][0];
  EXPECT_EQ(cutRace["finished"], false);
  for (auto& car : cutRace["field"]) EXPECT_TRUE(car["time"].is_null()) << cut;
  fs::remove_all(dir);
}

TEST(StartUp, ASaveJournalThatCannotBeWrittenIsAnErrorNotAnotherStore) {
  fs::path dir = TempDir("journal");
  app::Options o;
  o.headless = true;
  o.dataDir = dir.string();
  // The journal's parent folders do not exist, so the file cannot be opened. The data folder
  // itself is usable, which leaves the journal as the only reason to refuse.
  o.traceSaves = (dir / "no" / "such" / "folder" / "journal.txt").string();
  app::StartRefusal refusal;
  EXPECT_EQ(app::StartGame(o, &refusal), nullptr);
  EXPECT_EQ(refusal.status, 2);
  EXPECT_NE(refusal.message.find("journal.txt"), std::string::npos) << refusal.message;
  // The same refusal must also come out of Main() as the exit status.
  EXPECT_EQ(
      app::Main({"--headless", "--data-dir", dir.string(), "--trace-saves", o.traceSaves, "--frames", "1"}, nullptr),
      2);
  fs::remove_all(dir);
}

using kalo::testing::KaloExit;
using kalo::testing::RunKalo;

// The first copy runs as a separate process, so that it can be killed without ending the test. Its
// frame count is far more than the test needs, and the test ends it with SIGKILL.
TEST(OneGamePerFolder, ASecondCopyRefusesAtOnceAndTheFirstPlaysOn) {
  fs::path dir = TempDir("second");
  fs::create_directories(dir);
  // The first copy: the real game, on the menus for a long while.
  pid_t first =
      kalo::testing::SpawnKalo({"--headless", "--data-dir", dir.string(), "--frames", "100000000"}, dir / "first.txt");
  ASSERT_GT(first, 0);
  std::string pid = std::to_string(first);
  // Counts the profile loads recorded in the log. The loop below polls it up to 1000 times, 10 ms
  // apart, so it waits about 10 seconds at most for the first copy to be ready.
  auto loads = [&] {
    std::ifstream log(dir / "kalo.log");
    int n = 0;
    for (std::string line; std::getline(log, line);) n += line.find("Cars owned by the user are") != std::string::npos;
    return n;
  };
  // Until the first copy holds the folder and has loaded the profile.
  for (int i = 0; i < 1000 && loads() == 0; ++i) ::usleep(10000);
  // The first line of the lock file is the holder's process id, the same number the second copy
  // must name in its refusal.
  std::ifstream lockFile(dir / "kalo.lock");
  std::string holder;
  std::getline(lockFile, holder);
  EXPECT_EQ(holder, pid);

  KaloExit second = RunKalo({"--headless", "--data-dir", dir.string(), "--frames", "1"}, dir / "second.txt");
  EXPECT_EQ(second.status, 3);
  EXPECT_NE(second.err.find("in use by another copy of the game (process " + pid + ")"), std::string::npos)
      << second.err;
  // With WNOHANG, waitpid() returns 0 while the child is still running and its process id once it
  // has ended.
  EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0) << "the first copy is still running";
  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);
  // This must be checked before the third launch, which loads the profile and adds a line of its
  // own. SIGKILL gives the first copy no chance to clean up, so that launch also shows that a
  // leftover lock file does not block the folder.
  EXPECT_EQ(loads(), 1) << "only the first copy loaded the profile and wrote to the log";
  // Once the first copy is gone, however it went, the folder is free.
  EXPECT_EQ(RunKalo({"--headless", "--data-dir", dir.string(), "--frames", "1"}, dir / "third.txt").status, 0);
  fs::remove_all(dir);
}

TEST(OneGamePerFolder, AHeldLockKeepsTheGameOffTheSave) {
  fs::path dir = TempDir("held");
  fs::create_directories(dir);
  engine::DataFolderLock::State state;
  std::string detail;
  auto lock = engine::DataFolderLock::Acquire(dir.string(), state, detail);
  ASSERT_EQ(state, engine::DataFolderLock::State::Held) << detail;
  // The lock excludes a second holder even within one process, and the failed attempt must leave
  // the first lock in force, as the launch below confirms.
  auto again = engine::DataFolderLock::Acquire(dir.string(), state, detail);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(state, engine::DataFolderLock::State::InUse);
  EXPECT_EQ(RunKalo({"--headless", "--data-dir", dir.string(), "--frames", "1"}, dir / "err.txt").status, 3);
  // The refusal has to come before the database or the log is opened, or a second copy could touch
  // files the first is using.
  EXPECT_FALSE(fs::exists(dir / "settings.db"));
  EXPECT_FALSE(fs::exists(dir / "kalo.log"));
  lock.reset();
  EXPECT_EQ(RunKalo({"--headless", "--data-dir", dir.string(), "--frames", "1"}, dir / "err.txt").status, 0);
  EXPECT_TRUE(fs::exists(dir / "settings.db"));
  fs::remove_all(dir);
}

TEST(StartUp, AFullOrReadOnlyDiskCostsNoSave) {
  // A small tmpfs of our own, which root may mount (the store's own tests inject a full disk otherwise).
  fs::path dir = TempDir("disk");
  fs::create_directories(dir);
  // Only root can mount, so other users skip the test. The small size lets the filler below use up
  // the space quickly.
  if (::geteuid() != 0 || ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=512k") != 0) {
    fs::remove_all(dir);
    GTEST_SKIP() << "needs a tmpfs";
  }
  // Kept beside the mount, not inside it, so the child's messages can still be written when the
  // disk is full or read-only.
  fs::path errFile = dir.string() + "-err.txt";
  // This first launch creates the database while there is still room; the failures below then hit
  // an existing save.
  ASSERT_EQ(RunKalo({"--headless", "--data-dir", dir.string(), "--frames", "1"}, errFile).status, 0);
  {
    engine::Log log;
    // The store is a temporary that closes at the end of this statement, so the game can open the
    // file afterwards. The amount is the balance that must survive both failures.
    engine::OpenSqliteSettings((dir / "settings.db").string(), log)->SetInt("Kalo_Coins", 37500);
  }
  {
    std::ofstream filler(dir / "filler", std::ios::binary);
    std::string block(4096, 'f');
    // Writes 4096-byte blocks until the stream reports a failure, which here means that the tmpfs
    // is full.
    while (filler.write(block.data(), block.size())) {
    }
  }
  // A race won on a full disk: the reward cannot be saved, the game says so and plays on.
  KaloExit full = RunKalo({"--headless", "--data-dir", dir.string(), "--autoplay", "1"}, errFile);
  EXPECT_EQ(full.status, 0) << full.err;
  EXPECT_NE(full.err.find("the disk is full"), std::string::npos) << full.err;
  // The space is freed before the remount, so the next launch fails to save only because the disk
  // is read-only.
  fs::remove(dir / "filler");
  ASSERT_EQ(::mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
  KaloExit readOnly = RunKalo({"--headless", "--data-dir", dir.string(), "--autoplay", "1"}, errFile);
  EXPECT_EQ(readOnly.status, 0) << readOnly.err;
  EXPECT_NE(readOnly.err.find("the save is read-only"), std::string::npos) << readOnly.err;
  // Counts files with "corrupt" in their name. A disk that refuses writes must not be taken for a
  // damaged save and have its database set aside.
  int aside = 0;
  for (auto& entry : fs::directory_iterator(dir))
    aside += entry.path().filename().string().find("corrupt") != std::string::npos;
  EXPECT_EQ(aside, 0);
  engine::Log log;
  // Exactly the old balance: the rewards of both launches were not saved, and neither failed write
  // damaged what was there.
  EXPECT_EQ(engine::OpenSqliteSettings((dir / "settings.db").string(), log)->GetInt("Kalo_Coins"), 37500);
  ::umount2(dir.c_str(), MNT_DETACH);
  // The tmpfs is detached first, because a folder that is still a mount point cannot be removed.
  fs::remove_all(dir);
  fs::remove(errFile);
}
