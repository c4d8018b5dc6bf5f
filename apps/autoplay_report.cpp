#include "apps/autoplay_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace app {

namespace {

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

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

bool CheckWritablePath(const std::string& path, std::string& error) {
  struct stat st {};
  bool existed = ::stat(path.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    error = "\"" + path + "\" is a directory";
    return false;
  }
  // Opened as the write will open it, but nothing is cut or written; a file made only to ask goes again.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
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
  bool ok = dash == std::string_view::npos
                ? ParseNumber(text, first) && ParseNumber(text, last)
                : ParseNumber(text.substr(0, dash), first) && ParseNumber(text.substr(dash + 1), last);
  if (!ok) {
    error = "levels must be a number or a range like 1-5, not \"" + std::string(text) + "\"";
    return std::nullopt;
  }
  if (first < 1 || last > levelCount || first > last) {
    error = "levels run from 1 to " + std::to_string(levelCount) + " and a range goes upwards: \"" + std::string(text) +
            "\"";
    return std::nullopt;
  }
  std::vector<int> out;
  for (int l = first; l <= last; ++l) out.push_back(l - 1);
  return out;
}

std::optional<double> WinningMargin(const RaceRecord& r) {
  std::vector<double> times;
  for (const FieldEntry& f : r.field)
    if (f.seconds) times.push_back(*f.seconds);
  if (times.size() < 2) return std::nullopt;
  std::partial_sort(times.begin(), times.begin() + 2, times.end());
  return times[1] - times[0];
}

std::string ReportSeconds(double seconds) {
  double hundredths = std::floor(std::max(0.0, seconds) * 100 + 1e-6);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", hundredths / 100);
  return buf;
}

std::string ReportJson(const std::vector<RaceRecord>& races, int finalCoins) {
  std::string j = "{\"races\": [";
  int wins = 0;
  for (size_t i = 0; i < races.size(); ++i) {
    const RaceRecord& r = races[i];
    wins += r.won;
    std::string seconds = ReportSeconds(r.raceSeconds);
    std::string field;
    for (size_t k = 0; k < r.field.size(); ++k) {
      const FieldEntry& f = r.field[k];
      field += (k ? ", " : "") + std::string("{\"car\": ") + JsonString(f.car) +
               ", \"driver\": " + JsonString(f.driver) + ", \"place\": " + std::to_string(f.place) +
               ", \"time\": " + (f.seconds ? ReportSeconds(*f.seconds) : std::string("null")) + "}";
    }
    j += (i ? ", " : "") + std::string("{\"seed\": ") + std::to_string(r.seed) +
         ", \"level\": " + std::to_string(r.level) + ", \"levelIndex\": " + std::to_string(r.levelIndex) +
         ", \"track\": " + std::to_string(r.track) + ", \"car\": " + JsonString(r.car) +
         ", \"place\": " + std::to_string(r.place) + ", \"fieldSize\": " + std::to_string(r.fieldSize) +
         ", \"raceSeconds\": " + seconds + ", \"timer\": " + JsonString(r.timerLabel) +
         ", \"coinsBefore\": " + std::to_string(r.coinsBefore) + ", \"coinsAfter\": " + std::to_string(r.coinsAfter) +
         ", \"won\": " + (r.won ? "true" : "false") + ", \"finished\": " + (r.finished ? "true" : "false") +
         ", \"field\": [" + field + "]";
    std::optional<double> margin = WinningMargin(r);
    std::string laps;
    for (size_t k = 0; k < r.lapSeconds.size(); ++k) laps += (k ? ", " : "") + ReportSeconds(r.lapSeconds[k]);
    j += ", \"margin\": " + (margin ? ReportSeconds(*margin) : std::string("null")) + ", \"laps\": [" + laps +
         "], \"setBacks\": {\"computer\": " + std::to_string(r.computerSetBacks) +
         ", \"player\": " + std::to_string(r.playerSetBacks) + "}}";
  }
  j += "], \"totals\": {\"races\": " + std::to_string(races.size()) + ", \"wins\": " + std::to_string(wins) +
       ", \"coins\": " + std::to_string(finalCoins) + "}}\n";
  return j;
}

std::string RaceLine(const RaceRecord& r) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "LEVEL %d (track %d, %s, seed %llu): %s, place %d/%d in %s s, coins %d -> %d", r.level,
                r.track, r.car.c_str(), static_cast<unsigned long long>(r.seed),
                !r.finished ? "not finished" : (r.won ? "won" : "lost"), r.place, r.fieldSize,
                ReportSeconds(r.raceSeconds).c_str(), r.coinsBefore, r.coinsAfter);
  return buf;
}

}  // namespace app
