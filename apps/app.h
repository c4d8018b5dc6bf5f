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

namespace app {

/// What a started game holds; the backend runs its frames.
struct Game {
  Options options;
  std::string dataDir;  ///< empty when running without one
  /// Keeps a second copy of the game off this data folder while this one runs.
  std::unique_ptr<engine::DataFolderLock> folderLock;
  std::unique_ptr<engine::Engine> engine;
};

/// Why a game did not start: the message for the terminal and the exit status.
struct StartRefusal {
  int status = 0;
  std::string message;
};

/// The settings store's options for this command line (the crash tests' kill switch).
engine::SqliteSettingsOptions SaveOptions(const Options& options);

/// Sets up data folder, log sinks and store, registers the content and loads the first scene. A save that
/// cannot be written is read and played on in memory (the menus say so). Null, with `refusal` filled, when
/// the game must not start: the data folder is in use by another copy (status 3), or the --trace-saves
/// journal cannot be written (status 2).
std::unique_ptr<Game> StartGame(const Options& options, StartRefusal* refusal = nullptr);

/// Runs the game without a window until --frames / --seconds / quit, or plays the --autoplay career.
/// Returns the exit status.
int RunHeadless(Game& game);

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
