// Saves survive the game being killed at any moment: run the real game's scripted career, kill it with
// SIGKILL at random moments, and compare the database with the journal of what the game asked to save.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Journal {
  std::map<std::string, std::string> acknowledged;  // key -> last value the store confirmed
  std::map<std::string, std::string> inFlight;      // key -> value asked for, not confirmed
  int writes = 0;
};

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out += c == 't' ? '\t' : (c == 'n' ? '\n' : c);
    } else {
      out += s[i];
    }
  }
  return out;
}

Journal ReadJournal(const fs::path& path) {
  Journal j;
  std::ifstream in(path);
  std::string line;
  std::map<std::string, std::string> asked;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string part; std::getline(ss, part, '\t');) f.push_back(part);
    if (in.eof() && line.empty()) break;
    if (f.size() >= 3 && f[0] == "BEGIN") {
      std::string key = Unescape(f[2]);
      asked[key] = f.size() > 3 ? Unescape(f[3]) : "";
      j.inFlight = {{key, asked[key]}};
    } else if (f.size() >= 2 && f[0] == "OK") {
      std::string key = Unescape(f[1]);
      j.acknowledged[key] = asked[key];
      j.inFlight.clear();
      ++j.writes;
    }
  }
  return j;
}

std::map<std::string, std::string> ReadDatabase(const fs::path& db, std::string& integrity) {
  std::map<std::string, std::string> out;
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    integrity = "cannot open";
    sqlite3_close(h);
    return out;
  }
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &s, nullptr);
  integrity = sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "no answer";
  sqlite3_finalize(s);
  sqlite3_prepare_v2(h, "SELECT key, value FROM settings", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW)
    out[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
  sqlite3_finalize(s);
  sqlite3_close(h);
  return out;
}

pid_t StartGame(const fs::path& dir, const fs::path& journal, int seed) {
  std::string kalo = std::string(KALO_BINARY_DIR) + "/apps/kalo";
  std::vector<std::string> args = {kalo,         "--headless",     "--data-dir", dir.string(), "--autoplay", "1-50",
                                   "--trace-saves", journal.string(), "--seed",     std::to_string(seed)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, kalo.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace

TEST(Crashes, EveryAcknowledgedSaveSurvivesSigkill) {
  fs::path dir = fs::temp_directory_path() / ("kalo-crash-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::mt19937 rng(2026);
  std::uniform_int_distribution<int> killAfterMs(40, 2500);
  int totalWrites = 0;
  std::map<std::string, std::string> expected;  // what the profile must hold, carried across restarts
  for (int run = 0; run < 12; ++run) {
    fs::path journal = dir / ("journal-" + std::to_string(run) + ".txt");
    pid_t pid = StartGame(dir, journal, run + 1);
    ASSERT_GT(pid, 0) << "cannot start " << KALO_BINARY_DIR << "/apps/kalo";
    std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);

    Journal j = ReadJournal(journal);
    totalWrites += j.writes;
    for (auto& [k, v] : j.acknowledged) expected[k] = v;
    std::string integrity;
    auto stored = ReadDatabase(dir / "settings.db", integrity);
    ASSERT_EQ(integrity, "ok") << "run " << run;
    for (auto& [key, value] : expected) {
      auto it = stored.find(key);
      auto flying = j.inFlight.find(key);
      bool inFlightMatches = flying != j.inFlight.end() && it != stored.end() && it->second == flying->second;
      ASSERT_TRUE(it != stored.end()) << "run " << run << ": " << key << " was saved and is gone";
      EXPECT_TRUE(it->second == value || inFlightMatches)
          << "run " << run << ": " << key << " holds " << it->second << ", the game last saved " << value;
      if (inFlightMatches) expected[key] = it->second;  // the write that was under way landed whole
    }
  }
  EXPECT_GT(totalWrites, 20) << "the kills came too early to test anything";
  fs::remove_all(dir);
}
