// Start-up of the game: command line, data folder, log, settings store, content, then a backend.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/autoplay_report.h"
#include "apps/options.h"
#include "platform/engine/engine.h"

namespace app {

/// What a started game holds; the backend runs its frames.
struct Game {
  Options options;      ///< as given, with the seed this run uses (a fresh one when --seed was not given)
  std::string dataDir;  ///< empty when running without one
  std::unique_ptr<engine::Engine> engine;
};

/// A seed for a launch without --seed: different on every launch.
uint64_t FreshSeed();

/// Sets up data folder, log sinks and store, registers the content and loads the first scene.
/// Writes problems to the log and carries on (an in-memory store when the folder cannot be written).
std::unique_ptr<Game> StartGame(const Options& options);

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
