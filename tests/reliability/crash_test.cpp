// Saves never lie, whenever the game dies: the real game plays a scripted career with a car purchase and is
// killed (SIGKILL) right after each durable save in turn. After every kill the save must hold exactly what
// the game had saved until then, every coin must be accounted for, and the next start must load it cleanly.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>
#include "tests/testing/temp_folder.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "data/game.h"
#include "data/game_data.h"
#include "platform/engine/engine.h"
#include "tests/apps/kalo_process.h"

namespace fs = std::filesystem;

namespace {

using State = std::map<std::string, std::string>;  // key -> value as text, as the database holds it

// ---- the save journal (--trace-saves) ----

struct Write {
  std::string op, key, value;
};
/// One transaction: a write outside a batch, or an outermost batch.
using Commit = std::vector<Write>;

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

/// The transactions a run began, in order. The game dies only right after a save has reached the disk, so a
/// transaction the journal shows begun but not finished is the one that landed just before the kill.
std::vector<Commit> ReadJournal(const fs::path& path, std::string& problem) {
  std::vector<Commit> commits;
  std::vector<Commit> open;  // writes of each open batch, outermost first
  std::optional<Write> single;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string part; std::getline(ss, part, '\t');) f.push_back(part);
    if (f.empty()) continue;
    const std::string& verb = f[0];
    if (verb == "BEGIN" && f.size() >= 3) {
      Write w{f[1], Unescape(f[2]), f.size() > 3 ? Unescape(f[3]) : ""};
      if (open.empty()) {
        single = w;
        commits.push_back({w});  // taken back below if it failed
      } else {
        open.back().push_back(w);
      }
    } else if (verb == "FAIL") {
      if (open.empty() && single) commits.pop_back(), problem = "a save failed: " + line;
      single.reset();
    } else if (verb == "OK") {
      single.reset();
    } else if (verb == "BATCH") {
      open.emplace_back();
    } else if (verb == "ROLLBACK" && !open.empty()) {
      open.pop_back();
    } else if (verb == "COMMIT" && !open.empty()) {
      Commit c = std::move(open.back());
      open.pop_back();
      if (open.empty())
        commits.push_back(std::move(c));
      else
        open.back().insert(open.back().end(), c.begin(), c.end());
    } else if (verb == "UNCOMMITTED") {
      problem = "a batch did not reach the disk";
    }
  }
  return commits;
}

State Apply(State s, const Commit& c) {
  for (auto& w : c) {
    if (w.op == "int" || w.op == "text")
      s[w.key] = w.value;
    else if (w.op == "delete")
      s.erase(w.key);
    else if (w.op == "clear")
      s.clear();
  }
  return s;
}

// ---- the database ----

State ReadDatabase(const fs::path& db, std::string& integrity) {
  State out;
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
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
    out[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] =
        reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
  sqlite3_finalize(s);
  sqlite3_close(h);
  return out;
}

// ---- the ledger ----

/// The catalog, from the game's own data.
struct Catalog {
  std::map<int, int> carPrice, avatarPrice, reward;
  Catalog() {
    engine::Engine e;
    e.CreateObject("GameData").AddComponent<kalo::GameData>();
    auto& data = *kalo::GameData::instance;
    for (auto& c : data.cars) carPrice[c->id] = c->carPrice;
    for (auto& a : data.avatars) avatarPrice[a->id] = a->avatarPrice;
    for (size_t i = 0; i < data.levels.size(); ++i) reward[static_cast<int>(i)] = data.levels[i]->reward;
  }
};

constexpr int kStartCoins = 2500;
constexpr int kLostReward = 50;

int Coins(const State& s) {
  auto it = s.find("Kalo_Coins");
  return it == s.end() ? kStartCoins : std::stoi(it->second);
}

std::set<int> Ids(const State& s, const char* key) {
  std::set<int> ids;
  auto it = s.find(key);
  if (it == s.end()) return ids;
  for (auto& piece : kalo::GAME::SplitPieces(it->second))
    if (!piece.empty()) ids.insert(std::stoi(piece));
  return ids;
}

/// What the career earned, commit by commit; each coin change must be explained by the commit it is in.
struct Ledger {
  long earned = 0;  ///< rewards of won levels and lost races (the coin packages have a test of their own)
  int losses = 0;

  /// Checks one transaction; empty when it is a state the player could have seen.
  std::string Take(const Catalog& cat, const State& before, const State& after) {
    long delta = Coins(after) - Coins(before);
    long explained = 0;
    bool action = false;
    for (int id : Ids(after, "Kalo_CarsOwned"))
      if (!Ids(before, "Kalo_CarsOwned").count(id)) explained -= cat.carPrice.at(id), action = true;
    for (int id : Ids(after, "Kalo_AvatarsOwned"))
      if (!Ids(before, "Kalo_AvatarsOwned").count(id)) explained -= cat.avatarPrice.at(id), action = true;
    long won = 0;
    for (auto& [key, value] : after) {
      int level = 0;
      if (std::sscanf(key.c_str(), "isLevel%dUnlocked", &level) == 1 && level >= 1 && value == "1") {
        auto was = before.find(key);
        if (was == before.end() || was->second != "1") won += cat.reward.at(level - 1), action = true;
      }
    }
    explained += won;
    if (action) {
      if (delta != explained)
        return "coins changed by " + std::to_string(delta) + " in a transaction that explains " +
               std::to_string(explained);
      earned += won;
      return "";
    }
    if (delta == 0) return "";
    if (delta != kLostReward) return "coins changed by " + std::to_string(delta) + " with nothing to explain it";
    earned += kLostReward;
    ++losses;
    return "";
  }

  /// The purse must equal what was earned minus what the owned things cost.
  std::string Check(const Catalog& cat, const State& s) const {
    long spent = 0;
    for (int id : Ids(s, "Kalo_CarsOwned")) spent += cat.carPrice.at(id);
    for (int id : Ids(s, "Kalo_AvatarsOwned")) spent += cat.avatarPrice.at(id);
    long want = kStartCoins + earned - spent;
    if (Coins(s) != want)
      return "the purse holds " + std::to_string(Coins(s)) + " coins, the career accounts for " + std::to_string(want);
    auto car = s.find("Kalo_Car");
    if (car != s.end() && !Ids(s, "Kalo_CarsOwned").count(std::stoi(car->second)))
      return "the current car " + car->second + " is not owned";
    return "";
  }
};

// ---- running the game ----

using kalo::testing::KaloExit;
using kalo::testing::RunKalo;

/// One level of the career raced from a saved state, killed after the Nth durable save (0: never).
std::vector<std::string> RaceLevel(const fs::path& dir, int level, const fs::path& journal, int killAfter) {
  std::vector<std::string> o = {"--headless",    "--data-dir",     dir.string(), "--autoplay", std::to_string(level),
                                "--trace-saves", journal.string(), "--seed",     "1"};
  if (killAfter > 0) o.insert(o.end(), {"--kill-after-saves", std::to_string(killAfter)});
  return o;
}

void CopySave(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (auto& entry : fs::directory_iterator(from))
    if (entry.path().filename().string().rfind("settings.db", 0) == 0)
      fs::copy_file(entry.path(), to / entry.path().filename());
}

/// A level of the career: the state it starts from, the ledger so far, and how many durable saves it makes.
struct Segment {
  int level = 0;
  fs::path start;
  State startState;
  Ledger ledger;
  int durableSaves = 0;
};

}  // namespace

TEST(Crashes, AKillAfterAnySaveOfACareerLeavesAStateThePlayerSaw) {
  const Catalog cat;
  kalo::testing::TempFolder temp("crash");
  const fs::path root = temp.path();
  fs::create_directories(root / "career");

  // Kill points are tried two games at a time, each level's as soon as the career has passed it.
  struct KillPoint {
    const Segment* seg;
    int save;
  };
  std::deque<Segment> segments;  // stays put while it grows
  std::deque<KillPoint> points;
  size_t checked = 0;
  bool careerDone = false;
  std::mutex mu;
  std::condition_variable more;
  std::vector<std::string> failures;
  auto worker = [&](int id) {
    while (true) {
      KillPoint p;
      {
        std::unique_lock<std::mutex> lock(mu);
        more.wait(lock, [&] { return !points.empty() || careerDone; });
        if (points.empty()) return;
        p = points.front();
        points.pop_front();
        ++checked;
      }
      std::string name = "LEVEL " + std::to_string(p.seg->level) + ", killed after save " + std::to_string(p.save);
      auto fail = [&](const std::string& what) {
        std::lock_guard<std::mutex> lock(mu);
        failures.push_back(name + ": " + what);
      };
      fs::path dir = root / ("kill-" + std::to_string(id));
      fs::path journal = root / ("kill-" + std::to_string(id) + ".txt");
      CopySave(p.seg->start, dir);
      fs::remove(journal);
      KaloExit run =
          RunKalo(RaceLevel(dir, p.seg->level, journal, p.save), root / ("kill-" + std::to_string(id) + "-err.txt"));
      if (!run.killed) {
        fail("the game was not killed (exit status " + std::to_string(run.status) + ")");
        continue;
      }
      // The save holds exactly what the game saved until it died, and the ledger balances.
      std::string problem;
      State want = p.seg->startState;
      Ledger ledger = p.seg->ledger;
      for (const Commit& c : ReadJournal(journal, problem)) {
        State after = Apply(want, c);
        if (after == want) continue;
        if (std::string wrong = ledger.Take(cat, want, after); !wrong.empty()) fail(wrong);
        want = after;
      }
      if (!problem.empty()) fail(problem);
      std::string integrity;
      State stored = ReadDatabase(dir / "settings.db", integrity);
      if (integrity != "ok") fail("integrity check: " + integrity);
      if (stored != want) fail("the save is not what the game had saved");
      if (std::string wrong = ledger.Check(cat, stored); !wrong.empty()) fail(wrong);
      // The next start loads it without a complaint and changes none of it that matters.
      KaloExit again = RunKalo({"--headless", "--data-dir", dir.string(), "--frames", "30", "--seed", "1"},
                               root / ("kill-" + std::to_string(id) + "-err.txt"));
      if (again.status != 0 || again.err.find("[error]") != std::string::npos)
        fail("the next start complains: " + again.err);
      State reloaded = ReadDatabase(dir / "settings.db", integrity);
      if (std::string wrong = ledger.Check(cat, reloaded); !wrong.empty()) fail("after the next start, " + wrong);
      if (Coins(reloaded) != Coins(stored) || Ids(reloaded, "Kalo_CarsOwned") != Ids(stored, "Kalo_CarsOwned"))
        fail("the next start changed the purse or the garage");
      for (auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find("corrupt") != std::string::npos) fail("a save was moved aside");
    }
  };
  std::vector<std::thread> workers;
  for (int id = 0; id < 2; ++id) workers.emplace_back(worker, id);
  struct Join {
    std::function<void()> f;
    ~Join() { f(); }
  } join{[&] {
    {
      std::lock_guard<std::mutex> lock(mu);
      careerDone = true;
    }
    more.notify_all();
    for (auto& t : workers) t.join();
  }};

  // The career run whole, a level at a time: levels 1 to 4 with car 1 bought before level 4.
  Ledger ledger;
  State state;
  int purchases = 0;
  for (int level = 1; level <= 4; ++level) {
    Segment seg{level, root / ("start-" + std::to_string(level)), state, ledger, 0};
    CopySave(root / "career", seg.start);
    fs::path journal = root / ("journal-" + std::to_string(level) + ".txt");
    KaloExit run = RunKalo(RaceLevel(root / "career", level, journal, 0), root / "career-err.txt");
    ASSERT_EQ(run.status, 0) << "LEVEL " << level << ": " << run.err;
    std::string problem;
    for (const Commit& c : ReadJournal(journal, problem)) {
      State next = Apply(state, c);
      if (next == state) continue;  // unchanged: the store writes nothing
      ++seg.durableSaves;
      purchases += Ids(next, "Kalo_CarsOwned").size() > Ids(state, "Kalo_CarsOwned").size() && !state.empty();
      std::string wrong = ledger.Take(cat, state, next);
      ASSERT_EQ(wrong, "") << "LEVEL " << level;
      state = next;
    }
    ASSERT_EQ(problem, "");
    std::string integrity;
    ASSERT_EQ(ReadDatabase(root / "career" / "settings.db", integrity), state) << "LEVEL " << level;
    ASSERT_EQ(ledger.Check(cat, state), "");
    {
      std::lock_guard<std::mutex> lock(mu);
      segments.push_back(seg);
      for (int k = 1; k <= seg.durableSaves; ++k) points.push_back({&segments.back(), k});
    }
    more.notify_all();
  }
  ASSERT_EQ(Ids(state, "Kalo_CarsOwned"), (std::set<int>{0, 1})) << "the career buys car 1";
  ASSERT_EQ(purchases, 1);
  join.f();
  join.f = [] {};
  for (auto& f : failures) ADD_FAILURE() << f;
  EXPECT_GE(checked, 8u) << "a career of four levels with a purchase saves more often than that";
  std::printf("%zu kill points checked\n", checked);
}
