/*
 * Drives the file sink of the log through size caps, rotation, level filtering, overlong or
 * multi-line text, and paths it must refuse. The tests log through a Log with a FileSink attached,
 * then read the files back from a temporary folder. Several read while the Log is still alive, so
 * a line has to be in the file by the time the logging call returns.
 */
#include "platform/engine/log.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include "tests/testing/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace engine;

namespace {

std::vector<std::string> Lines(const fs::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

struct LogFileTest : ::testing::Test {
  // Members are initialised in this order and each path is built from the one before, so the
  // folder must stay first.
  kalo::testing::TempFolder folder{"log"};
  fs::path dir = folder.path();
  fs::path file = dir / "kalo.log";
};

}  // namespace

TEST_F(LogFileTest, KeepsTheNewestLinesInTwoCappedFiles) {
  Log log;
  log.AddSink(FileSink(file.string(), {.maxBytes = 1000}));
  // With prefix and newline the lines take 14 to 16 bytes, about 4690 in all, so a cap of 1000
  // forces several rotations.
  for (int i = 0; i < 300; ++i) log.Info("line " + std::to_string(i));
  EXPECT_LE(fs::file_size(file), 1000u);
  EXPECT_LE(fs::file_size(dir / "kalo.log.1"), 1000u);
  EXPECT_FALSE(fs::exists(dir / "kalo.log.2"));
  auto older = Lines(dir / "kalo.log.1"), newer = Lines(file);
  ASSERT_FALSE(newer.empty());
  EXPECT_EQ(newer.back(), "[info] line 299");
  // Nothing between the two files is lost: the rotated file ends where the current one begins.
  int last = std::stoi(older.back().substr(12)), first = std::stoi(newer.front().substr(12));
  EXPECT_EQ(first, last + 1);
}

TEST_F(LogFileTest, AnOldLogThatIsTooBigIsRotatedAtStartUp) {
  { std::ofstream(file) << std::string(1500, 'x') << "\n"; }
  { std::ofstream(dir / "kalo.log.1") << "the oldest\n"; }
  Log log;
  log.AddSink(FileSink(file.string(), {.maxBytes = 1000}));
  log.Info("fresh start");
  EXPECT_EQ(Lines(file), (std::vector<std::string>{"[info] fresh start"}));
  EXPECT_EQ(fs::file_size(dir / "kalo.log.1"), 1501u) << "the old log replaces the older one";
}

TEST_F(LogFileTest, DebugLinesOnlyWhenAskedFor) {
  for (LogLevel minimum : {LogLevel::Info, LogLevel::Debug}) {
    // Both passes use the same name; the second must not find lines of the first.
    fs::remove(file);
    {
      Log log;
      log.AddSink(FileSink(file.string(), {.minimum = minimum}));
      log.Info("a");
      log.Debug("b");
      log.Error("c");
    }
    std::vector<std::string> want = {"[info] a", "[error] c"};
    if (minimum == LogLevel::Debug) want = {"[info] a", "[debug] b", "[error] c"};
    EXPECT_EQ(Lines(file), want);
  }
  EXPECT_FALSE(FileSink((dir / "missing" / "kalo.log").string())) << "no sink for a file that cannot be opened";
}

TEST_F(LogFileTest, AHostileLineIsCutAndKeptOnOneLine) {
  Log log;
  LogCapture cap(log);
  log.AddSink(FileSink(file.string(), {.maxBytes = 1 << 20}));
  log.Error("Skipping \"" + std::string(5 << 20, '9') + "\"");
  log.Error("forged\n[error] line\x1b[2J");
  log.Info("plain line");
  auto lines = Lines(file);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_LE(lines[0].size(), Log::kMaxLineBytes + 16);
  EXPECT_NE(lines[0].find("more bytes cut)"), std::string::npos);
  EXPECT_EQ(lines[1], "[error] forged\\n[error] line\\x1b[2J");
  EXPECT_EQ(lines[2], "[info] plain line");
  // The file line starts with "[error] ", 8 characters that the captured text does not have.
  EXPECT_EQ(cap.lines()[0].text.size(), lines[0].size() - 8) << "every sink gets the same cut line";
}

TEST_F(LogFileTest, ALinkAtTheLogsNameIsNotFollowed) {
  fs::path victim = dir / "victim";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, file);
  std::string problem;
  EXPECT_FALSE(FileSink(file.string(), {}, &problem));
  EXPECT_NE(problem.find("is a link"), std::string::npos) << problem;
  std::ifstream in(victim);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "keep");
}
