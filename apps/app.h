// Start-up of the game: command line, data folder, log, settings store, content, then a backend.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/options.h"
#include "platform/engine/engine.h"

namespace app {

/// What a started game holds; the backend runs its frames.
struct Game {
  Options options;
  std::string dataDir;  ///< empty when running without one
  std::unique_ptr<engine::Engine> engine;
};

/// Sets up data folder, log sinks and store, registers the content and loads the first scene.
/// Writes problems to the log and carries on (an in-memory store when the folder cannot be written).
std::unique_ptr<Game> StartGame(const Options& options);

/// Runs the game without a window until --frames / --seconds / quit. Returns the exit status.
int RunHeadless(Game& game);

/// The whole program; `runWindow` is the window backend (null in a build without one).
using WindowRunner = std::function<int(Game&)>;
int Main(const std::vector<std::string>& args, const WindowRunner& runWindow);

}  // namespace app
