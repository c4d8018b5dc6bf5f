/*
 * Turns the text of a track file into a TrackData, or into one error line saying where it went
 * wrong. ReadLines first splits the text into named fields and raw point lines, each kept with its
 * line number. Run then takes the fields in a fixed order through typed readers, which check count
 * and range and record the name as used, so that leftover names can be reported as unknown. The
 * first failure stops the parse: its message goes into error_ and Fail carries it out. Cross-field
 * checks come next, and the sampled centreline is tested for shape last, once each value is known
 * to be valid.
 */
#include "content/track_data.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "content/track_geometry.h"

namespace content {

namespace {

// Paired by index with kThemes below. The order differs from the TrackTheme enum, so an enum value
// must not be used as an index here; a new theme needs an entry at the same place in both arrays.
constexpr const char* kThemeNames[] = {"city", "night", "desert", "snow", "forest", "coast", "stadium", "canyon"};
constexpr TrackTheme kThemes[] = {TrackTheme::City,   TrackTheme::Night, TrackTheme::Desert,  TrackTheme::Snow,
                                  TrackTheme::Forest, TrackTheme::Coast, TrackTheme::Stadium, TrackTheme::Canyon};

std::string Trim(std::string_view s) {
  // Carriage returns count as blanks, so a file with CRLF line ends reads the same as one with LF:
  // "snow\r" becomes "snow".
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

std::string FormatNumber(double v) {
  // A stream drops trailing zeros, so a limit of 0.5 prints as "0.5" where std::to_string would
  // give "0.500000".
  std::ostringstream o;
  o << v;
  return o.str();
}

// Reads one token as a number; false with the reason when it is not a finite number.
bool ReadNumber(const std::string& token, double& out, std::string& why) {
  const char* begin = token.c_str();
  char* end = nullptr;
  out = std::strtod(begin, &end);
  // The whole token must be consumed: "abc" leaves end at begin, and "12m" stops at the "m".
  if (end == begin || *end != '\0') {
    why = "\"" + token + "\" is not a number";
    return false;
  }
  // strtod accepts "nan" and "inf", and overflows "1e999" to infinity. NaN has to stop here,
  // because the callers' tests (v < lo || v > hi) are both false for it.
  if (!std::isfinite(out)) {
    why = "\"" + token + "\" is not a finite number";
    return false;
  }
  return true;
}

// Good for one Run: the maps are not cleared, so a second call would report the first field as
// given twice. The text is held as a view and must outlive the parser.
class Parser {
 public:
  Parser(std::string_view fileName, std::string_view text) : file_(fileName), text_(text) {}

  TrackParseResult Run() {
    TrackData t;
    if (!ReadLines()) return Fail();
    if (!Text("name", t.name) || !Theme(t.theme) || !Colour("sky_top", t.skyTop) ||
        !Colour("sky_horizon", t.skyHorizon) || !Colour("ground", t.ground) || !Colour("fog", t.fog) ||
        !Colour("ambient", t.ambient) || !Colour("sun_color", t.sunColor))
      return Fail();
    float fog[2], sun[2];
    if (!Numbers("fog_range", fog, 2, 1, 5000) || !Numbers("sun", sun, 2, -360, 360)) return Fail();
    // Equal values are refused too, so the fog range always has a positive length.
    if (fog[0] >= fog[1]) return Fail(At("fog_range") + ": the start " + FormatNumber(fog[0]) +
                                      " must lie before the end " + FormatNumber(fog[1]));
    // Numbers applies one range to both values, so -360..360 serves the azimuth and the elevation
    // is narrowed here.
    if (sun[0] < 5 || sun[0] > 90)
      return Fail(At("sun") + ": the elevation " + FormatNumber(sun[0]) + " is out of range 5..90");
    t.fogStart = fog[0];
    t.fogEnd = fog[1];
    t.sunElevation = sun[0];
    t.sunAzimuth = sun[1];
    if (!Numbers("scenery", &t.scenery, 1, 0, 1) || !Numbers("wall_height", &t.wallHeight, 1, 0.5f, 5) ||
        !Numbers("waypoint_spacing", &t.waypointSpacing, 1, 5, 100))
      return Fail();
    if (!Integer("start_slots", t.startSlots, 0, 40)) return Fail();
    // The read above admits 0..40 so that a small grid gets this more telling message; what passes
    // both is 11..40.
    if (t.startSlots < kMinStartSlots)
      return Fail(At("start_slots") + ": too few start slots (" + std::to_string(t.startSlots) +
                  "); a full field needs at least " + std::to_string(kMinStartSlots));
    if (!Points(t.points)) return Fail();
    // Must follow Points, since the upper bound is the index of the last point. Points has ensured
    // at least six, so the range is never empty.
    if (!Integer("start_point", t.startPoint, 0, static_cast<int>(t.points.size()) - 1)) return Fail();
    // Runs after every reader has marked its key through Get. The map is sorted, so with several
    // unknown fields the alphabetically first is reported, not the first in the file.
    for (auto& [key, field] : fields_)
      if (!used_.count(key)) return Fail(Where(field.line) + ": unknown field \"" + key + "\"");

    TrackPath path = SampleTrack(t);
    std::string shape = CheckTrackShape(t, path);
    // Shape faults arise from the curve between points, not from one line of text, so the message
    // names the field and leaves the point numbers to CheckTrackShape.
    if (!shape.empty()) return Fail("Track file \"" + file_ + "\", field \"points\": " + shape);
    TrackParseResult r;
    r.track = std::move(t);
    return r;
  }

 private:
  struct Field {
    std::string value;
    int line = 0;
  };

  // Without an argument, reports what a reader left in error_. The track stays empty, which makes
  // ok() false.
  TrackParseResult Fail(std::string error = {}) {
    TrackParseResult r;
    r.error = error.empty() ? error_ : std::move(error);
    return r;
  }
  // Returns false so that a reader can store its message and fail in one statement.
  bool Error(std::string e) {
    error_ = std::move(e);
    return false;
  }
  std::string Where(int line) const { return "Track file \"" + file_ + "\", line " + std::to_string(line); }
  std::string At(const std::string& key) const {
    auto it = fields_.find(key);
    // A field absent from the file has no line to quote, so its name alone locates the error.
    if (it == fields_.end()) return "Track file \"" + file_ + "\", field \"" + key + "\"";
    return Where(it->second.line) + ", field \"" + key + "\"";
  }

  bool ReadLines() {
    int lineNo = 0;
    size_t pos = 0;
    bool inPoints = false;
    if (text_.find('\0') != std::string_view::npos) return Error("Track file \"" + file_ + "\": not a text file");
    // The bound includes text_.size(), so a file ending in a newline yields one more, empty line,
    // which is skipped. Without a final newline, pos ends at size + 1 and the loop stops.
    while (pos <= text_.size()) {
      size_t nl = text_.find('\n', pos);
      if (nl == std::string_view::npos) nl = text_.size();
      std::string_view raw = text_.substr(pos, nl - pos);
      pos = nl + 1;
      ++lineNo;
      // A hash starts a comment anywhere in the line, so no value, not even the track's name, can
      // contain one.
      size_t hash = raw.find('#');
      std::string line = Trim(hash == std::string_view::npos ? raw : raw.substr(0, hash));
      if (line.empty()) continue;
      // Nothing ends the points block: each later non-empty line is taken as a point, so all other
      // fields must come before it.
      if (inPoints) {
        pointLines_.push_back({line, lineNo});
        continue;
      }
      if (line == "points:" || line == "points") {
        if (fields_.count("points")) return Error(Where(lineNo) + ": field \"points\" is given twice");
        // The entry has no value; it lets Get find the block and At quote its line.
        fields_["points"] = {"", lineNo};
        inPoints = true;
        continue;
      }
      // Splits at the first equals sign, so "name = a=b" gives the value "a=b".
      size_t eq = line.find('=');
      if (eq == std::string::npos)
        return Error(Where(lineNo) + ": expected \"field = value\" or \"points:\", found \"" + line + "\"");
      std::string key = Trim(std::string_view(line).substr(0, eq));
      std::string value = Trim(std::string_view(line).substr(eq + 1));
      if (key.empty()) return Error(Where(lineNo) + ": a field name is missing before \"=\"");
      if (fields_.count(key)) return Error(Where(lineNo) + ": field \"" + key + "\" is given twice");
      fields_[key] = {value, lineNo};
    }
    return true;
  }

  const Field* Get(const std::string& key) {
    // Marked before the lookup; the unknown-field check in Run depends on each reader coming
    // through here.
    used_[key] = true;
    auto it = fields_.find(key);
    if (it == fields_.end()) {
      Error("Track file \"" + file_ + "\": field \"" + key + "\" is missing");
      return nullptr;
    }
    return &it->second;
  }

  bool Text(const std::string& key, std::string& out) {
    const Field* f = Get(key);
    if (!f) return false;
    if (f->value.empty()) return Error(At(key) + ": the value is empty");
    out = f->value;
    return true;
  }

  bool Theme(TrackTheme& out) {
    const Field* f = Get("theme");
    if (!f) return false;
    for (size_t i = 0; i < std::size(kThemeNames); ++i)
      if (f->value == kThemeNames[i]) {
        out = kThemes[i];
        return true;
      }
    return Error(At("theme") + ": unknown theme \"" + f->value +
                 "\" (city, night, desert, snow, forest, coast, stadium or canyon)");
  }

  // `out` needs room for `count` floats, and both limits are inclusive. On failure the earlier
  // elements may already be written, which does no harm as Run then drops the whole track.
  bool Numbers(const std::string& key, float* out, int count, float lo, float hi) {
    const Field* f = Get(key);
    if (!f) return false;
    auto words = Words(f->value);
    if (static_cast<int>(words.size()) != count)
      return Error(At(key) + ": expected " + std::to_string(count) + (count == 1 ? " number" : " numbers") +
                   ", found " + std::to_string(words.size()));
    for (int i = 0; i < count; ++i) {
      double v;
      std::string why;
      if (!ReadNumber(words[i], v, why)) return Error(At(key) + ": " + why);
      if (v < lo || v > hi)
        return Error(At(key) + ": " + words[i] + " is out of range " + FormatNumber(lo) + ".." + FormatNumber(hi));
      out[i] = static_cast<float>(v);
    }
    return true;
  }

  bool Colour(const std::string& key, engine::Color& out) {
    float c[3];
    if (!Numbers(key, c, 3, 0, 1)) return false;
    out = {c[0], c[1], c[2], 1};
    return true;
  }

  bool Integer(const std::string& key, int& out, int lo, int hi) {
    float v;
    // The wide range lets the checks below word their own errors: for start_slots, "7.5" is not a
    // whole number and "41" is out of range 0..40.
    if (!Numbers(key, &v, 1, -1e9f, 1e9f)) return false;
    if (v != std::floor(v)) return Error(At(key) + ": " + FormatNumber(v) + " is not a whole number");
    if (v < lo || v > hi)
      return Error(At(key) + ": " + FormatNumber(v) + " is out of range " + std::to_string(lo) + ".." +
                   std::to_string(hi));
    out = static_cast<int>(v);
    return true;
  }

  bool Points(std::vector<TrackPoint>& out) {
    if (!Get("points")) return false;
    struct Column {
      const char* name;
      float lo, hi;
    };
    // Same order as the members of TrackPoint, which is filled by position below.
    static constexpr Column kColumns[5] = {
        {"x", -5000, 5000}, {"z", -5000, 5000}, {"height", -200, 500}, {"width", 8, 40}, {"banking", -25, 25}};
    for (size_t i = 0; i < pointLines_.size(); ++i) {
      const auto& [line, lineNo] = pointLines_[i];
      // Points count from 0, matching the index that start_point uses.
      std::string where = Where(lineNo) + ", point " + std::to_string(i);
      auto words = Words(line);
      if (words.size() != 5)
        return Error(where + ": expected 5 numbers (x z height width banking), found \"" + line + "\"");
      float v[5];
      for (int k = 0; k < 5; ++k) {
        double d;
        std::string why;
        if (!ReadNumber(words[k], d, why)) return Error(where + ", field \"" + kColumns[k].name + "\": " + why);
        if (d < kColumns[k].lo || d > kColumns[k].hi)
          return Error(where + ", field \"" + kColumns[k].name + "\": " + words[k] + " is out of range " +
                       FormatNumber(kColumns[k].lo) + ".." + FormatNumber(kColumns[k].hi));
        v[k] = static_cast<float>(d);
      }
      TrackPoint p{v[0], v[1], v[2], v[3], v[4]};
      if (!out.empty()) {
        const TrackPoint& q = out.back();
        // Measured on the ground plane, so height does not help: (0, 0) and (3, 2) are 3.6 m apart
        // and refused.
        if (std::hypot(p.x - q.x, p.z - q.z) < 4)
          return Error(where + ": less than 4 m from the point before it");
      }
      out.push_back(p);
    }
    if (out.size() < 6)
      return Error(At("points") + ": " + std::to_string(out.size()) + " points; a loop needs at least 6");
    if (out.size() > 400) return Error(At("points") + ": more than 400 points");
    // The loop above compares neighbours in the list; this covers the remaining pair, where the
    // road closes.
    if (std::hypot(out.front().x - out.back().x, out.front().z - out.back().z) < 4)
      return Error(At("points") + ": the last point lies on the first (the loop closes by itself)");
    return true;
  }

  std::string file_;
  std::string_view text_;
  std::map<std::string, Field> fields_;
  std::map<std::string, bool> used_;
  // Trimmed text and line number of each point, parsed later by Points.
  std::vector<std::pair<std::string, int>> pointLines_;
  std::string error_;
};

}  // namespace

const char* TrackThemeName(TrackTheme theme) {
  for (size_t i = 0; i < std::size(kThemes); ++i)
    if (kThemes[i] == theme) return kThemeNames[i];
  // Reached for a value that has no entry in kThemes.
  return "?";
}

TrackParseResult ParseTrack(std::string_view fileName, std::string_view text) {
  return Parser(fileName, text).Run();
}

}  // namespace content
