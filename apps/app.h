// Start-up of the game: command line, data folder, log, settings store, content, then a backend.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/autoplay_report.h"
#include "apps/options.h"
#include "platform/backends/desktop/desktop.h"
#include "platform/engine/engine.h"

namespace engine {
class SettingsStore;
class Log;
}  // namespace engine

namespace app {

class AutoPlayer;

/// What a started game holds; the backend runs its frames.
struct Game {
  Options options;      ///< as given, with the seed this run uses (a fresh one when --seed was not given)
  std::string dataDir;  ///< empty when running without one
  /// Keeps a second copy of the game off this data folder while this one runs.
  std::unique_ptr<engine::DataFolderLock> folderLock;
  std::unique_ptr<engine::Engine> engine;
  /// The log's sink writing kalo.log in the data folder (0: none).
  int logFileSink = 0;
};

/// Why a game did not start: the message for the terminal and the exit status.
struct StartRefusal {
  int status = 0;
  std::string message;
};

/// The settings store's options for this command line (the crash tests' kill switch).
engine::SqliteSettingsOptions SaveOptions(const Options& options);

/// What differs between the platforms the game starts on; the defaults are the desktop's.
struct StartHooks {
  /// Whether the log also goes to kalo.log in the data folder.
  bool logFile = true;
  /// Whether a lock file keeps a second copy of the game off the data folder (a browser keeps its tabs
  /// apart itself).
  bool lockDataFolder = true;
  /// Opens the settings store of the data folder; null when none can be opened there. Default: the SQLite
  /// file "settings.db" in it, with SaveOptions().
  std::function<std::unique_ptr<engine::SettingsStore>(const std::string& dataDir, engine::Log& log)> openStore;
  /// Installs the platform's services (PNG encoding, opening links). Default: the desktop's.
  std::function<void(engine::Engine& engine, bool openLinks)> installServices;
  /// Whether StartGame loads the first scene; a caller that does not loads it itself (scene 0) before the
  /// first frame (a browser's page does, in a task of its own).
  bool loadFirstScene = true;
};

/// A seed for a launch without --seed: different on every launch.
uint64_t FreshSeed();

/// Sets up data folder, log sinks and store, registers the content and loads the first scene. A save that
/// cannot be written is read and played on in memory (the menus say so). Null, with `refusal` filled, when
/// the game must not start, before anything in the data folder is touched: a command line the game cannot
/// carry out (an --autoplay range beyond the career, a --report or --trace-saves file that cannot be
/// written: status 2), or a data folder in use by another copy or with a planted lock (status 3). A data
/// folder deleted while the game runs is made again, with its lock and log, at the next save.
std::unique_ptr<Game> StartGame(const Options& options, StartRefusal* refusal = nullptr, const StartHooks& hooks = {});

/// Runs the game without a window until --frames / --seconds / quit, or plays the --autoplay career.
/// Returns the exit status.
int RunHeadless(Game& game);

/// The --autoplay career, driven one frame at a time by whoever owns the loop (a browser does). Prints a
/// line per race as it is known. --frames and --seconds end it as they end any run: the race they cut is
/// reported as not finished, and the run's status is 0.
class AutoplayRun {
 public:
  /// Null, with the reason printed, when --autoplay's level range is bad (exit status 2).
  static std::unique_ptr<AutoplayRun> Start(Game& game);
  ~AutoplayRun();
  /// Sets the frame's input; call before every tick. Ends the run once --frames or --seconds is reached.
  void BeforeFrame();
  bool done() const;
  /// Prints the closing line and writes the report; returns the run's exit status. A run not done yet
  /// was stopped from outside: by its time limit, or else by a closed window (status 1).
  int Finish();

 private:
  explicit AutoplayRun(Game& game);
  /// Ends the run when --frames or --seconds is reached; true then.
  bool CutAtLimit();
  Game& game_;
  std::unique_ptr<AutoPlayer> player_;
  bool cutAtLimit_ = false;
};

/// Plays the --autoplay career on any backend: `installHook` makes the backend call the given function
/// before each tick, `frame` runs one frame (false once the backend stops). Prints a line per race.
int PlayAutoplay(Game& game, const std::function<void(std::function<void()>)>& installHook,
                 const std::function<bool()>& frame);

/// Checks --autoplay's level range against the catalog; empty with `error` set when it is bad.
std::vector<int> AutoplayLevels(const Options& options, std::string& error);
/// Prints a race's line and, when asked, rewrites the JSON report; returns false when it cannot be written.
bool ReportRaces(const Options& options, const std::vector<RaceRecord>& races, int coins);

/// The whole program; `runWindow` is the window backend (null in a build without one).
using WindowRunner = std::function<int(Game&)>;
int Main(const std::vector<std::string>& args, const WindowRunner& runWindow);

}  // namespace app
