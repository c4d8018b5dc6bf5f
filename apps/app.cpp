/*
 * Turns a command line into a running game and decides who drives its frames. Main parses the
 * options and passes them to StartGame, which builds the Game in a fixed order: checks, folder and
 * lock, engine and log, settings store, services, content, first scene. The finished Game goes to
 * RunHeadless or to the window runner, and the int that comes back is the exit status. An autoplay
 * career wraps the same Game in AutoplayRun, which needs BeforeFrame ahead of each tick and Finish
 * after the loop, because Finish works out how the run ended.
 */
#include "apps/app.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "apps/autoplay.h"
#include "apps/screen_tour.h"
#include "content/content.h"
#include "data/game.h"
#include "data/game_data.h"
#include "platform/backends/desktop/desktop.h"
#include "platform/backends/headless/headless.h"
#include "platform/engine/settings.h"
#include "platform/engine/settings_trace.h"
#include "platform/physics/physics.h"
#include "platform/services/ads.h"

namespace app {

namespace fs = std::filesystem;

uint64_t FreshSeed() {
  // The OS's entropy where there is some, mixed with the clock in case its source is a fixed sequence.
  uint64_t seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  // std::random_device may throw when it has no source; the clock value alone is then the seed.
  try {
    std::random_device device;
    seed ^= (static_cast<uint64_t>(device()) << 32) ^ device();
  } catch (const std::exception&) {
  }
  // Short enough to type back in with --seed.
  seed = (seed ^ (seed >> 32)) & 0xffffffffu;
  // The fold above XORs the upper half onto the lower, so equal halves such as 0x0000000500000005
  // give 0, which becomes 1. The result lies between 1 and 0xffffffff.
  return seed ? seed : 1;
}

engine::SqliteSettingsOptions SaveOptions(const Options& options) {
  engine::SqliteSettingsOptions so;
  if (options.killAfterSaves > 0) {
    // Crash testing: the process dies the way a killed game does, right after the Nth save is on disk.
    so.afterDurableWrite = [left = options.killAfterSaves]() mutable {
      // The count lives inside the lambda, hence mutable: with killAfterSaves 2 the first write
      // leaves 1 and the second reaches 0. SIGKILL cannot be caught, so no destructor or flush
      // softens the death.
      if (--left == 0) std::raise(SIGKILL);
    };
  }
  return so;
}

namespace {

/// Sends the log to kalo.log in the data folder, in place of the file it went to before (if any).
void OpenLogFile(Game& game, engine::LogLevel shown) {
  engine::Log& log = game.engine->log();
  if (game.logFileSink) log.RemoveSink(game.logFileSink);
  // Cleared before the new file is tried, so a failed open does not leave the id of a sink already
  // removed.
  game.logFileSink = 0;
  std::string problem;
  if (auto sink = engine::FileSink((fs::path(game.dataDir) / "kalo.log").string(), {.minimum = shown}, &problem))
    game.logFileSink = log.AddSink(std::move(sink));
  else
    log.Error("The log is not written to a file: " + problem);
}

}  // namespace

std::unique_ptr<Game> StartGame(const Options& options, StartRefusal* refusal, const StartHooks& hooks) {
  // Every refusal leaves through here. The early return also destroys a Game already made, and
  // with it a folder lock already taken.
  auto refuse = [&](int status, std::string message) {
    if (refusal) *refusal = {status, std::move(message)};
    return nullptr;
  };
  // The command line is settled before anything is touched.
  std::string error;
  // The catalog supplies the level count because the content is not registered yet. AutoplayLevels
  // parses the same range again later, against the loaded GameData.
  if (!options.autoplay.empty() &&
      !ParseLevelRange(options.autoplay, static_cast<int>(kalo::LevelCatalog().size()), error))
    return refuse(2, "--autoplay: " + error);
  auto game = std::make_unique<Game>();
  game->options = options;
  // Only the Game's copy gets the fresh seed, so code below must read game->options.seed, not
  // options.seed.
  if (!options.seedGiven) game->options.seed = FreshSeed();
  std::string dir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
  std::error_code ec;
  // A missing or unusable folder does not refuse the start: dirOk turns false, lock and log file
  // are skipped, and the settings end up in memory.
  bool dirOk = !dir.empty();
  if (dirOk) {
    fs::create_directories(dir, ec);
    dirOk = !ec && fs::is_directory(dir, ec);
  }
  // Files the run writes besides the save (which may lie in the data folder just made).
  if (!options.report.empty() && !CheckWritablePath(options.report, error)) return refuse(2, "--report: " + error);
  if (!options.traceSaves.empty() && !CheckWritablePath(options.traceSaves, error))
    return refuse(2, "cannot write the save journal (--trace-saves): " + error);
  std::string lockProblem;
  if (dirOk && hooks.lockDataFolder) {
    // One game per data folder, settled before this copy touches the log or the save.
    engine::DataFolderLock::State state;
    // Only InUse and Planted refuse the start. Any other failure leaves folderLock null and the
    // game goes on without a lock; lockProblem keeps the reason until there is a log to write it
    // to.
    game->folderLock = engine::DataFolderLock::Acquire(dir, state, lockProblem);
    if (state == engine::DataFolderLock::State::InUse)
      return refuse(3, "the data folder \"" + dir + "\" is in use by another copy of the game (" + lockProblem +
                           "); close it first, or start this one with another --data-dir");
    if (state == engine::DataFolderLock::State::Planted)
      return refuse(3, "the data folder \"" + dir + "\" cannot be locked for this copy of the game: " + lockProblem +
                           "; remove it, or start with another --data-dir");
  }

  engine::EngineSettings es;
  es.seed = game->options.seed;
  es.screenWidth = options.windowWidth;
  es.screenHeight = options.windowHeight;
  game->engine = std::make_unique<engine::Engine>(es);
  engine::Engine& e = *game->engine;
  engine::LogLevel shown = options.verbose ? engine::LogLevel::Debug : engine::LogLevel::Info;
  e.log().AddSink(engine::StreamSink(stderr, shown));

  std::unique_ptr<engine::SettingsStore> store;
  if (dirOk) {
    game->dataDir = dir;
    e.SetDataFolder(dir);
    if (hooks.logFile) OpenLogFile(*game, shown);
    if (!game->folderLock && hooks.lockDataFolder) e.log().Error("Cannot lock the data folder (" + lockProblem + ")");
    // The reclaim callback set below outlives this call, so it copies what it needs from hooks. It
    // can hold the Game by raw pointer because returning the unique_ptr moves ownership, not the
    // object.
    engine::SqliteSettingsOptions so = SaveOptions(options);
    // A folder deleted under the running game is taken back, lock and log first, before the store writes the
    // whole run into it again; a copy of the game that got there first keeps it.
    so.reclaimFolder = [g = game.get(), dir, shown, lockFolder = hooks.lockDataFolder,
                        logFile = hooks.logFile](std::string& why) {
      if (lockFolder) {
        engine::DataFolderLock::State state;
        std::string detail;
        auto lock = engine::DataFolderLock::Acquire(dir, state, detail);
        if (state == engine::DataFolderLock::State::InUse) {
          why = "another copy of the game uses the data folder now";
          return false;
        }
        if (state == engine::DataFolderLock::State::Planted) {
          why = "the data folder cannot be locked (" + detail + ")";
          return false;
        }
        // As at start-up, a null lock with neither state above is accepted here.
        g->folderLock = std::move(lock);
      }
      if (logFile) OpenLogFile(*g, shown);
      return true;
    };
    // An openStore hook is not given `so`, so the kill switch and the folder reclaim reach only
    // the default SQLite store.
    store = hooks.openStore ? hooks.openStore(dir, e.log())
                            : engine::OpenSqliteSettings((fs::path(dir) / "settings.db").string(), e.log(), so);
  }
  e.log().Info("Random seed " + std::to_string(game->options.seed) + " (replay with --seed " +
               std::to_string(game->options.seed) + ")");
  // Null here means either that there was no usable folder or that the store could not be opened
  // in it.
  if (!store) {
    e.log().Error("Data folder \"" + dir + "\" cannot be written; this run keeps its settings in memory only");
    auto memory = std::make_unique<engine::MemorySettingsStore>(&e.log());
    memory->SetNotSaving("the data folder cannot be written");
    store = std::move(memory);
  }
  // Wrapping comes after the memory fallback, so the journal covers whichever store the run really
  // uses.
  if (!options.traceSaves.empty()) {
    auto traced = engine::TracingSettingsStore::Open(std::move(store), options.traceSaves);
    if (!traced) return refuse(2, "cannot write the save journal \"" + options.traceSaves + "\" (--trace-saves)");
    store = std::move(traced);
  }
  e.SetSettingsStore(std::move(store));
  // Adverts come from the local stand-in: no network.
  e.SetService<adservice::AdService>(std::make_unique<adservice::LocalAdService>(e));

  engine::PhysicsWorld::Install(e);
  // The hook replaces the desktop services rather than adding to them. Headless runs pass false
  // for openLinks.
  if (hooks.installServices)
    hooks.installServices(e, /*openLinks=*/!options.headless);
  else
    engine::InstallDesktopServices(e, /*openLinks=*/!options.headless);
  content::RegisterGame(e);
  if (hooks.loadFirstScene && e.sceneCount() > 0) e.LoadScene(0);
  return game;
}

// Without GameData the count is 0. A bad range comes back as an empty vector, which is what
// callers test for.
std::vector<int> AutoplayLevels(const Options& options, std::string& error) {
  auto* data = kalo::GameData::instance.Get();
  int count = data ? static_cast<int>(data->levels.size()) : 0;
  auto levels = ParseLevelRange(options.autoplay, count, error);
  return levels ? *levels : std::vector<int>{};
}

// No report path counts as success. Otherwise the whole file is written anew from all the races
// given.
bool ReportRaces(const Options& options, const std::vector<RaceRecord>& races, int coins) {
  if (options.report.empty()) return true;
  std::FILE* f = std::fopen(options.report.c_str(), "w");
  if (!f) return false;
  std::string json = ReportJson(races, coins);
  bool ok = std::fwrite(json.data(), 1, json.size(), f) == json.size();
  // fclose stands first so that the file is closed even after a short write, and its result
  // matters because buffered data may only fail to reach the disk at that point.
  return std::fclose(f) == 0 && ok;
}

AutoplayRun::AutoplayRun(Game& game) : game_(game) {}
// Defined here because the header only forward-declares AutoPlayer, and unique_ptr needs the
// complete type to delete it.
AutoplayRun::~AutoplayRun() = default;

std::unique_ptr<AutoplayRun> AutoplayRun::Start(Game& game) {
  std::string error;
  AutoplaySettings settings;
  settings.levels = AutoplayLevels(game.options, error);
  settings.tries = game.options.tries;
  settings.fieldWaitSeconds = game.options.fieldWait;
  settings.seed = game.options.seed;
  if (settings.levels.empty()) {
    std::fprintf(stderr, "kalo: --autoplay: %s\n", error.c_str());
    return nullptr;
  }
  // This edits the loaded GameData itself, so it holds for every level raced afterwards, not just
  // those in the range.
  if (game.options.solo)
    if (auto* data = kalo::GameData::instance.Get())
      for (auto& level : data->levels) level->opponentCars = 0;
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<AutoplayRun> run(new AutoplayRun(game));
  run->player_ = std::make_unique<AutoPlayer>(*game.engine, settings);
  run->player_->onRace = [](const RaceRecord& r) {
    std::printf("%s\n", RaceLine(r).c_str());
    std::fflush(stdout);
  };
  return run;
}

bool AutoplayRun::CutAtLimit() {
  const Options& o = game_.options;
  const engine::Clock& clock = game_.engine->clock();
  char reason[96] = "";
  // Frames are tested first, so they name the reason when both limits are reached. The 1e-9 below
  // absorbs rounding in a summed clock: 0.9999999999999999 counts as --seconds 1.
  if (o.frames && clock.frame >= *o.frames)
    std::snprintf(reason, sizeof reason, "--frames %llu reached", static_cast<unsigned long long>(*o.frames));
  else if (o.seconds && clock.gameTime + 1e-9 >= *o.seconds)
    std::snprintf(reason, sizeof reason, "--seconds %g reached", *o.seconds);
  else
    return false;
  // Cut records a race in progress as unfinished and marks the player done; cutAtLimit_ later
  // tells Finish that this ending was asked for.
  player_->Cut(reason);
  cutAtLimit_ = true;
  return true;
}

void AutoplayRun::BeforeFrame() {
  if (!player_->done() && CutAtLimit()) return;
  player_->BeforeFrame();
}

bool AutoplayRun::done() const { return player_->done(); }

// Sorts out the ending before printing anything. A player not yet done gets one last limit check,
// and only if that fails does the run count as closed. Either way the interrupted race is recorded
// before the totals and the report are made.
int AutoplayRun::Finish() {
  // Stopped from outside: the backend's own limit (the window stops at --seconds too), or a closed window.
  bool closed = !player_->done() && !CutAtLimit();
  if (closed) player_->Cut("the window was closed");
  const AutoPlayer& player = *player_;
  int coins = kalo::GAME::instance ? kalo::GAME::instance->user.coins : 0;
  int wins = 0;
  for (auto& r : player.races()) wins += r.won;
  std::printf("autoplay: %zu races, %d won, %d coins%s%s\n", player.races().size(), wins, coins,
              player.stopReason().empty() ? "" : "; stopped: ", player.stopReason().c_str());
  std::fflush(stdout);
  // A failed report gives status 1 even for a run that ended at its limit.
  if (!ReportRaces(game_.options, player.races(), coins)) {
    std::fprintf(stderr, "kalo: cannot write the report %s\n", game_.options.report.c_str());
    return 1;
  }
  if (cutAtLimit_) return 0;  // the run ended when it was asked to
  if (closed) return 1;       // the window was closed (or the game quit) first
  // Losing is no failure: a level not won within its tries still gives 0, while a race that ran
  // past its own time limit gives 1.
  return player.allFinished() ? 0 : 1;
}

int PlayAutoplay(Game& game, const std::function<void(std::function<void()>)>& installHook,
                 const std::function<bool()>& frame) {
  auto run = AutoplayRun::Start(game);
  if (!run) return 2;
  // The hook refers to the local `run`, so the backend must not tick again after this function
  // returns.
  installHook([&] { run->BeforeFrame(); });
  while (!run->done() && !game.engine->requests().quit)
    if (!frame()) break;
  return run->Finish();
}

// The modes exclude each other in this order: tour, autoplay, frame limit, time limit, then no
// limit.
int RunHeadless(Game& game) {
  engine::HeadlessBackend backend(*game.engine);
  const Options& o = game.options;
  auto hook = [&](std::function<void()> h) { backend.beforeTick = [h](engine::Engine&) { h(); }; };
  auto frame = [&] {
    backend.Frame();
    return true;
  };
  // Without a window there is nothing to photograph: the tour checks the layout only.
  if (!o.tour.empty()) return PlayTour(game, hook, frame, "");
  if (!o.autoplay.empty())
    return PlayAutoplay(
        game, [&](std::function<void()> hook) { backend.beforeTick = [hook](engine::Engine&) { hook(); }; },
        [&] {
          backend.Frame();
          return true;
        });
  // With both limits given, --seconds is ignored here, whereas in autoplay whichever comes first
  // ends the run.
  if (o.frames) {
    backend.RunFrames(*o.frames);
  } else if (o.seconds) {
    backend.RunGameSeconds(*o.seconds);
  } else {
    // No limit: run until the game asks to quit.
    while (!game.engine->requests().quit) backend.Frame();
  }
  return 0;
}

int Main(const std::vector<std::string>& args, const WindowRunner& runWindow) {
  ParseResult parsed = ParseOptions(args);
  if (!parsed.ok()) {
    std::fprintf(stderr, "kalo: %s (see kalo --help)\n", parsed.error.c_str());
    return 2;
  }
  const Options& o = parsed.options;
  if (o.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("kalo %s\n", KALO_VERSION);
    return 0;
  }
  // Tested before StartGame, so a run that cannot have a window creates no data folder or lock.
  if (!o.headless && !runWindow) {
    std::fprintf(stderr, "kalo: this build has no window; run it with --headless\n");
    return 2;
  }
  StartRefusal refusal;
  auto game = StartGame(o, &refusal);
  if (!game) {
    std::fprintf(stderr, "kalo: %s\n", refusal.message.c_str());
    return refusal.status;
  }
  return o.headless ? RunHeadless(*game) : runWindow(*game);
}

}  // namespace app
