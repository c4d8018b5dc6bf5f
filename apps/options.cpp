/*
 * Reads the command line into an Options value, and supplies the help text and the default data
 * folder. ParseOptions walks the arguments once from left to right and hands numeric values to the
 * strict parsers above it, which write their output only on success. The first problem fills
 * `error` and ends the walk, so a caller has to check ok() before using the options, which may be
 * half filled by then.
 */
#include "apps/options.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace app {

namespace {

/// Most frames a command line may ask for.
constexpr uint64_t kMaxFrames = 1000000000000ull;

// Numbers are taken only as the digits a person types: no blanks, signs, hex or words, which the C
// converters would otherwise skip over or read as something else.
bool ParseUnsigned(const std::string& s, uint64_t& out, uint64_t max = UINT64_MAX) {
  // The largest 64-bit value has 20 digits, so longer text is refused at once. A 20-digit number
  // can still be too big, and strtoull reports that through errno.
  if (s.empty() || s.size() > 20) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old error would
  // otherwise look like a bad number.
  errno = 0;
  unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
  if (errno != 0 || v > max) return false;
  out = v;
  return true;
}

/// Longest run a command line may ask for, in seconds of game time (about three years).
constexpr double kMaxSeconds = 1e8;

bool ParseSeconds(const std::string& s, double& out) {
  // A plain decimal ("90", "1.5", "2e3"): digits first, then only what a decimal number holds.
  if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.')) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // The end check refuses text that strtod reads only in part: "1.5.2" stops at the second dot,
  // and "." alone converts nothing. "1e999" is out of range and sets errno.
  if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0 || v > kMaxSeconds) return false;
  out = v;
  return true;
}

// Splits at the first 'x', so "1280x720x2" leaves "720x2" for the height and is refused. The range
// test comes before the casts, and w and h change only when both numbers pass.
bool ParseSize(const std::string& s, int& w, int& h) {
  auto x = s.find('x');
  if (x == std::string::npos) return false;
  uint64_t a, b;
  if (!ParseUnsigned(s.substr(0, x), a) || !ParseUnsigned(s.substr(x + 1), b)) return false;
  if (a < 64 || b < 64 || a > 16384 || b > 16384) return false;
  w = static_cast<int>(a);
  h = static_cast<int>(b);
  return true;
}

}  // namespace

// An option given twice keeps its last value: "--seed 1 --seed 2" gives 2.
ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like, so "--data-dir --headless" names a folder
    // "--headless". Moving i on keeps the loop from reading the value as an option; `a` still
    // refers to the option's name for the error text.
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) {
        r.error = "option " + a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    // Callers write `return bad(v), r`: the comma makes sure the error is stored before r is
    // returned.
    auto bad = [&](const std::string& v, const char* wanted = nullptr) {
      r.error = "bad value for " + a + ": \"" + v + "\"";
      if (wanted) r.error += std::string(" (") + wanted + ")";
    };
    const char* kSecondsWanted = "seconds from 0 to 100000000, digits only";
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--data-dir") {
      if (!value(v)) return r;
      // An empty folder is refused because an empty dataDir stands for the default one.
      if (v.empty()) return bad(v), r;
      o.dataDir = v;
    } else if (a == "--seed") {
      if (!value(v)) return r;
      if (!ParseUnsigned(v, o.seed)) return bad(v, "a whole number from 0 to 18446744073709551615"), r;
      // Tells an explicit "--seed 1" from the default, which is also 1.
      o.seedGiven = true;
    } else if (a == "--frames") {
      if (!value(v)) return r;
      uint64_t n;
      if (!ParseUnsigned(v, n, kMaxFrames)) return bad(v, "a whole number of frames up to 1000000000000"), r;
      o.frames = n;
    } else if (a == "--seconds") {
      if (!value(v)) return r;
      double s;
      if (!ParseSeconds(v, s)) return bad(v, kSecondsWanted), r;
      o.seconds = s;
    } else if (a == "--window") {
      if (!value(v)) return r;
      if (!ParseSize(v, o.windowWidth, o.windowHeight)) return bad(v, "WIDTHxHEIGHT, each 64 to 16384"), r;
    } else if (a == "--screenshot-after") {
      if (!value(v)) return r;
      double s;
      if (!ParseSeconds(v, s)) return bad(v, kSecondsWanted), r;
      o.screenshotAfter = s;
      // This option takes two values, the time and then the file; leaving out the file gives the
      // same "needs a value" error.
      if (!value(v)) return r;
      if (v.empty()) return bad(v), r;
      o.screenshotFile = v;
    } else if (a == "--quality") {
      if (!value(v)) return r;
      if (v != "low" && v != "medium" && v != "high") return bad(v), r;
      o.quality = v;
    } else if (a == "--autoplay") {
      if (!value(v)) return r;
      // Only emptiness is checked here, since empty means no autoplay. The numbers need a level
      // count, which ParseLevelRange takes.
      if (v.empty()) return bad(v), r;
      o.autoplay = v;
    } else if (a == "--tries") {
      if (!value(v)) return r;
      uint64_t n;
      // The upper limit also keeps the cast to int in range.
      if (!ParseUnsigned(v, n) || n < 1 || n > 1000) return bad(v, "1 to 1000"), r;
      o.tries = static_cast<int>(n);
    } else if (a == "--solo") {
      o.solo = true;
    } else if (a == "--field-wait") {
      if (!value(v)) return r;
      double s;
      // The general limit of ParseSeconds is far higher, so the one-hour limit is tested
      // separately.
      if (!ParseSeconds(v, s) || s > 3600) return bad(v, "seconds from 0 to 3600, digits only"), r;
      o.fieldWait = s;
    } else if (a == "--trace-saves") {
      if (!value(v)) return r;
      if (v.empty()) return bad(v), r;
      o.traceSaves = v;
    } else if (a == "--kill-after-saves") {
      if (!value(v)) return r;
      uint64_t n;
      // Zero is refused because killAfterSaves uses it for "never".
      if (!ParseUnsigned(v, n, 1000000000) || n < 1) return bad(v, "1 to 1000000000"), r;
      o.killAfterSaves = n;
    } else if (a == "--tour") {
      if (!value(v)) return r;
      if (v.empty()) return bad(v), r;
      o.tour = v;
    } else if (a == "--report") {
      if (!value(v)) return r;
      if (v.empty()) return bad(v), r;
      o.report = v;
    } else {
      // Plain words end up here too, as there are no positional arguments.
      r.error = "unknown option: " + a;
      return r;
    }
  }
  return r;
}

// The defaults are typed into the text by hand, so a changed default in Options (window size,
// tries, field wait) has to be changed here as well.
std::string HelpText() {
  return "Usage: kalo [options]\n"
         "  --headless              run without a window (fixed 1/60 s frames, no audio)\n"
         "  --data-dir DIR          where the save and the log live (created if missing)\n"
         "  --seed N                seed of the game's random source (default: a new one each launch)\n"
         "  --frames N              stop after N frames\n"
         "  --seconds S             stop after S seconds of game time\n"
         "  --window WxH            window size (default 1280x720)\n"
         "  --fullscreen            start in fullscreen (F11 toggles)\n"
         "  --screenshot-after S F  save the frame at S seconds to the PNG file F, then exit\n"
         "  --quality Q             low, medium or high for this run (default: the stored choice)\n"
         "  --autoplay LEVELS       a scripted player races the levels (\"1-5\", \"12\")\n"
         "  --tries N               races per level before the autoplay gives up (default 3)\n"
         "  --field-wait S          after the autoplay's finish, game seconds it waits for the rest of the\n"
         "                          field to finish, so their times go into the report (default 15)\n"
         "  --solo                  the autoplay's levels race without opponents (its own lap times)\n"
         "  --report FILE           write the autoplay's results as JSON\n"
         "  --tour DIR              walk every menu panel, popup and race screen on a fresh profile, check\n"
         "                          their layout, and save a PNG of each into DIR (window build)\n"
         "  --trace-saves FILE      journal every settings write to FILE (crash testing)\n"
         "  --kill-after-saves N    die by SIGKILL right after the Nth save reaches the disk (crash testing)\n"
         "  --verbose               write debug lines to the terminal and the log file too\n"
         "  --help                  this text\n"
         "  --version               the game's version\n";
}

// A variable that is set but empty counts as unset. With only HOME=/home/me the result is
// /home/me/.local/share/kalo-racing; nothing is created here.
std::string DefaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/kalo-racing";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/share/kalo-racing";
  return {};
}

}  // namespace app
