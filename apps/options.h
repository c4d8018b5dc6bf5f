// The kalo command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
  bool headless = false;
  std::string dataDir;  ///< empty: the default folder
  uint64_t seed = 1;
  bool seedGiven = false;
  std::optional<uint64_t> frames;
  std::optional<double> seconds;
  bool help = false;
  bool version = false;
  /// Debug lines in the terminal and the log file.
  bool verbose = false;
  // Window build.
  int windowWidth = 1280;
  int windowHeight = 720;
  bool fullscreen = false;
  std::optional<double> screenshotAfter;
  std::string screenshotFile;
  /// "low", "medium" or "high" for this run; empty: the stored preset (measured on the first start).
  std::string quality;
  // Scripted career.
  std::string autoplay;  ///< level range, empty: none
  int tries = 3;
  /// Game seconds the scripted player stays on a result panel for the rest of the field to finish.
  double fieldWait = 15;
  /// Every level of this run races without opponents: the scripted player's own lap times.
  bool solo = false;
  std::string report;
  /// Folder for the screen tour's pictures; empty: no tour.
  std::string tour;
  /// Journal of every settings write (for crash tests); empty: none.
  std::string traceSaves;
  /// Die by SIGKILL right after this many saves have reached the disk (for crash tests); 0: never.
  uint64_t killAfterSaves = 0;
};

struct ParseResult {
  Options options;
  std::string error;  ///< one line naming the bad option or value; empty when parsing succeeded
  bool ok() const { return error.empty(); }
};

ParseResult ParseOptions(const std::vector<std::string>& args);
std::string HelpText();
/// $XDG_DATA_HOME/kalo-racing, else ~/.local/share/kalo-racing (empty when neither can be found).
std::string DefaultDataDir();

}  // namespace app
