/*
 * Parses a level range into catalog indices, probes whether a result file can be written, and
 * renders recorded races as JSON or as terminal lines. The functions share no state, so they can
 * be called in any order. Both outputs take race times through ReportNumber and so truncate alike.
 * WinningMargin subtracts the untruncated times, and its result is truncated only in the JSON, so
 * it can differ by a hundredth from the gap between two printed times.
 */
#include "apps/autoplay_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

namespace app {

namespace {

// Takes one to six digits and nothing else, so the largest value, 999999, fits an int without an
// overflow check. `out` is written only on success.
bool ParseNumber(std::string_view s, int& out) {
  if (s.empty() || s.size() > 6) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

/// A race time as the report's number: seconds truncated to hundredths (see ReportSeconds).
double ReportNumber(double seconds) { return std::floor(std::max(0.0, seconds) * 100 + 1e-6) / 100; }

}  // namespace

bool CheckWritablePath(const std::string& path, std::string& error) {
  struct stat st {};
  // Noted before the open below, because O_CREAT would make the file exist and the clean-up could
  // no longer tell whose file it is.
  bool existed = ::stat(path.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    error = "\"" + path + "\" is a directory";
    return false;
  }
  // Opened as the write will open it, but nothing is cut or written; a file made only to ask goes again.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
  // With O_NONBLOCK, a FIFO that nobody reads fails here at once instead of holding up the start.
  if (fd < 0) {
    error = "\"" + path + "\" cannot be written: " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  if (!existed) ::unlink(path.c_str());
  return true;
}

std::optional<std::vector<int>> ParseLevelRange(std::string_view text, int levelCount, std::string& error) {
  int first = 0, last = 0;
  size_t dash = text.find('-');
  // Without a dash the same text is parsed into both ends, so "12" gives 12 to 12. "-5" and "5-"
  // leave an empty half, and "1-2-3" leaves "2-3" as the second; ParseNumber refuses each of them.
  bool ok = dash == std::string_view::npos
                ? ParseNumber(text, first) && ParseNumber(text, last)
                : ParseNumber(text.substr(0, dash), first) && ParseNumber(text.substr(dash + 1), last);
  if (!ok) {
    error = "levels must be a number or a range like 1-5, not \"" + std::string(text) + "\"";
    return std::nullopt;
  }
  // With first <= last required, one lower and one upper check bound both ends.
  if (first < 1 || last > levelCount || first > last) {
    error = "levels run from 1 to " + std::to_string(levelCount) + " and a range goes upwards: \"" + std::string(text) +
            "\"";
    return std::nullopt;
  }
  std::vector<int> out;
  // Titles count from 1 and the catalog from 0: "3-5" gives 2, 3, 4.
  for (int l = first; l <= last; ++l) out.push_back(l - 1);
  return out;
}

std::optional<double> WinningMargin(const RaceRecord& r) {
  std::vector<double> times;
  for (const FieldEntry& f : r.field)
    if (f.seconds) times.push_back(*f.seconds);
  if (times.size() < 2) return std::nullopt;
  // Only the two smallest times need sorting, and the size check above guarantees they exist. The
  // field may come in any order: 61.5, 60.0 and 75.0 give 1.5.
  std::partial_sort(times.begin(), times.begin() + 2, times.end());
  return times[1] - times[0];
}

// 61.239 gives "61.23", and a negative time gives "0.00". The 1e-6 in ReportNumber matters for a
// time like 0.29: times 100 it lands just under 29 and would otherwise be cut to 0.28.
std::string ReportSeconds(double seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", ReportNumber(seconds));
  return buf;
}

std::string ReportJson(const std::vector<RaceRecord>& races, int finalCoins) {
  using Json = nlohmann::ordered_json;
  // A default-built Json is null, which is how a missing time or margin reaches the report.
  auto time = [](const std::optional<double>& seconds) { return seconds ? Json(ReportNumber(*seconds)) : Json(); };
  Json list = Json::array();
  int wins = 0;
  for (const RaceRecord& r : races) {
    wins += r.won;
    Json field = Json::array();
    for (const FieldEntry& f : r.field)
      field.push_back({{"car", f.car}, {"driver", f.driver}, {"place", f.place}, {"time", time(f.seconds)}});
    Json laps = Json::array();
    for (double lap : r.lapSeconds) laps.push_back(ReportNumber(lap));
    list.push_back({{"seed", r.seed},
                    {"level", r.level},
                    {"levelIndex", r.levelIndex},
                    {"track", r.track},
                    {"car", r.car},
                    {"place", r.place},
                    {"fieldSize", r.fieldSize},
                    {"raceSeconds", ReportNumber(r.raceSeconds)},
                    {"timer", r.timerLabel},
                    {"coinsBefore", r.coinsBefore},
                    {"coinsAfter", r.coinsAfter},
                    {"won", r.won},
                    {"finished", r.finished},
                    {"field", field},
                    {"margin", time(WinningMargin(r))},
                    {"laps", laps},
                    {"setBacks", {{"computer", r.computerSetBacks}, {"player", r.playerSetBacks}}}});
  }
  Json report = {{"races", list}, {"totals", {{"races", races.size()}, {"wins", wins}, {"coins", finalCoins}}}};
  // Names and labels come from the catalog and the HUD; a byte that is not UTF-8 is replaced, never fatal.
  return report.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string RaceLine(const RaceRecord& r) {
  char buf[256];
  // Finished is tested before won, so a race that was cut short never reads as lost. snprintf
  // keeps the line within the buffer by cutting its tail.
  std::snprintf(buf, sizeof buf, "LEVEL %d (track %d, %s, seed %llu): %s, place %d/%d in %s s, coins %d -> %d", r.level,
                r.track, r.car.c_str(), static_cast<unsigned long long>(r.seed),
                !r.finished ? "not finished" : (r.won ? "won" : "lost"), r.place, r.fieldSize,
                ReportSeconds(r.raceSeconds).c_str(), r.coinsBefore, r.coinsAfter);
  return buf;
}

}  // namespace app
