/*
 * Works out a race's numbers without touching the scene: who the opponents are, how well they
 * drive, how the field ranks, and what touches, tilt and a blocked car do to the pedals and
 * steering. RaceManager uses the roster, car values and starting skills at set-up, the ranking and
 * catch-up in its quarter-second standings routine, and the control functions every frame. Nothing
 * is kept here between calls: the fingers' last choices and the stuck timer belong to the caller,
 * who must pass the same object in each frame. Road distances treat the waypoints as a closed
 * loop, the last joined to the first.
 */
#include "race/race_rules.h"

#include "data/game_data.h"
#include "data/object_names.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>

namespace kalo {

// RaceManager draws each opponent independently from this list and puts none back or aside, so {1}
// gives a field of car 1 only. Ids the catalog lacks are dropped there.
std::vector<int32_t> RosterForDifficulty(int32_t difficulty) {
  switch (difficulty) {
    case 0:
      return {0, 1};
    case 1:
      return {1};
    case 2:
      return {1, 2, 0};  // this order decides which car a random index picks
    case 3:
    case 4:
      return {2, 3};
    case 5:
      return {3, 4};
    case 6:
      return {1, 2, 3, 4};
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
      return {3, 4, 5, 6};
    case 12:
    case 13:
      return {4, 5, 6, 7};
    case 14:
      return {7, 8, 9};
    case 15:
    case 16:
    case 17:
      return {3, 4, 5, 6, 7, 8, 9};
    case 18:
    case 19:
    case 20:
      return {8, 9};
    default:
      // Every other number, negative ones included, lands here, so the roster is never empty.
      return {0, 1, 2, 3, 4, 5};
  }
}

// Ratings count in tenths of a full value and are not clamped: topSpeed 8 gives a maxSpeed of 400
// and an engineTorque of 8000, and a rating above 10 goes past the full value.
CarValues CarValuesFor(const Car& car) {
  CarValues v;
  if (car.carType == Car::UserType::PLAYER) {
    v.steerAngle = (car.handling / 10.0f) * 70.0f;
    v.brakeTorque = (car.brakes / 10.0f) * 8000.0f;
    v.nitroPush = (car.nitro / 10.0f) * 100.0f;
  } else {
    // A computer car's own handling and brakes ratings are not used.
    v.computerCar = true;
    // The same steering and brakes a player's car gets from ratings of 9: 0.9 * 70 = 63 and 0.9 *
    // 8000 = 7200.
    v.steerAngle = 63;
    v.brakeTorque = 7200;
  }
  v.maxSpeed = (car.topSpeed / 10.0f) * 500.0f;
  v.engineTorque = (car.topSpeed / 10.0f) * 10000.0f;
  return v;
}

// An index below the catalog takes the first level's skill, one past its end the last level's. The
// catalog must hold at least one level.
float ComputerSkillForLevel(int32_t levelIndex) {
  std::span<const LevelSpec> levels = LevelCatalog();
  return levels[std::clamp<int32_t>(levelIndex, 0, static_cast<int32_t>(levels.size()) - 1)].computerSkill;
}

// Eases the opponents by 0.04 per loss in a row, up to four: a level skill of 0.8 after six losses
// becomes 0.8 - 0.16 = 0.64.
float ComputerSkillAfterLosses(float levelSkill, int32_t losses) {
  constexpr float kEasePerLoss = 0.04f;
  constexpr int32_t kMostLosses = 4;
  return std::max(0.0f, levelSkill - kEasePerLoss * static_cast<float>(std::clamp<int32_t>(losses, 0, kMostLosses)));
}

// A positive gap means the leading computer car is ahead of the player and lowers the skill; a
// negative one raises it. The change grows evenly up to the span: with a span of 100 and a
// maxSkillGain of 0.2, a gap of -50 turns 0.7 into 0.8. An unusable gap or span leaves the base
// skill as it is.
float RubberBandSkill(float baseSkill, float gapMetres, const RubberBandLimits& limits) {
  float skill = std::isfinite(baseSkill) ? baseSkill : 0;
  if (std::isfinite(gapMetres) && limits.span > 0) {
    float reach = std::clamp(gapMetres / limits.span, -1.0f, 1.0f);
    skill += reach < 0 ? limits.maxSkillGain * -reach : -limits.maxSkillCut * reach;
  }
  return std::clamp(skill, 0.0f, 1.0f);
}

// Compares the car's mean rating with the mean of the whole pool, not of the cars actually drawn.
// A pool holding just this car therefore gives 0, as does an empty one.
float CarSkillOffset(const Car& car, const std::vector<CarRef>& pool, float perRating) {
  auto score = [](const Car& c) { return (c.topSpeed + c.handling + c.brakes) / 3; };
  float sum = 0;
  int n = 0;
  for (const CarRef& c : pool)
    if (c) sum += score(*c), ++n;
  if (n == 0) return 0;
  const float offset = perRating * (score(car) - sum / static_cast<float>(n));
  return std::isfinite(offset) ? offset : 0;
}

// Spaces the drivers evenly from +spread/2 for the first to -spread/2 for the last: three drivers
// with a spread of 0.1 get 0.05, 0 and -0.05. A lone driver gets the upper end.
float DriverSkillOffset(int32_t driver, int32_t drivers, float spread) {
  if (drivers <= 1 || driver <= 0) return spread / 2;
  const float share = static_cast<float>(std::min(driver, drivers - 1)) / static_cast<float>(drivers - 1);
  return spread / 2 - spread * share;
}

RacePath MeasureRacePath(std::vector<engine::Vec3> points) {
  RacePath p;
  p.points = std::move(points);
  const size_t n = p.points.size();
  p.startOf.resize(n);
  for (size_t i = 0; i < n; ++i) {
    // Stored before the stretch is added, so it is the road from waypoint 0 to this one. Four
    // corners of a square 10 apart give 0, 10, 20, 30 and a loop of 40.
    p.startOf[i] = p.loop;
    p.loop += engine::Distance(p.points[i], p.points[(i + 1) % n]);
  }
  return p;
}

// Whole laps, plus the road to the last waypoint, plus the way along the current stretch. On a
// square loop of 40, lap 1, waypoint 2 and 4 further on make 40 + 20 + 4 = 64. A waypoint number
// outside the path, such as -1, counts as 0.
double RaceDistance(int32_t lap, int32_t lastWaypoint, engine::Vec3 position, const RacePath& path) {
  const size_t n = path.points.size();
  if (n < 2) return 0;
  const size_t at = lastWaypoint >= 0 && static_cast<size_t>(lastWaypoint) < n ? static_cast<size_t>(lastWaypoint) : 0;
  engine::Vec3 a = path.points[at], b = path.points[(at + 1) % n];
  engine::Vec3 ab = b - a;
  float len = engine::Length(ab);
  // Clamped to the stretch, so a car that strays behind its start or beyond its end gains or loses
  // nothing more until its waypoint changes.
  float along = len > 1e-4f ? std::clamp(engine::Dot(position - a, ab) / len, 0.0f, len) : 0;
  return std::max(0, lap) * path.loop + path.startOf[at] + along;
}

// Measures the whole path again on each call; a caller asking repeatedly should keep a RacePath
// and use the overload above.
double RaceDistance(int32_t lap, int32_t lastWaypoint, engine::Vec3 position, const std::vector<engine::Vec3>& path) {
  return RaceDistance(lap, lastWaypoint, position, MeasureRacePath(path));
}

// Removes the waypoint word wherever it occurs, trims blanks and needs all that remains to be one
// whole number with an optional sign. On failure `number` is left untouched.
bool ReadWaypointNumber(std::string_view name, int32_t& number) {
  std::string rest(name);
  constexpr std::string_view kWord = names::kWaypointWord;
  for (size_t at = rest.find(kWord); at != std::string::npos; at = rest.find(kWord, at)) rest.erase(at, kWord.size());
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  size_t b = 0, e = rest.size();
  while (b < e && isBlank(rest[b])) ++b;
  while (e > b && isBlank(rest[e - 1])) --e;
  std::string_view digits(rest.data() + b, e - b);
  if (digits.empty()) return false;
  bool negative = false;
  size_t i = 0;
  if (digits[0] == '-' || digits[0] == '+') {
    negative = digits[0] == '-';
    i = 1;
  }
  if (i == digits.size()) return false;
  int64_t v = 0;
  for (; i < digits.size(); ++i) {
    char c = digits[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Lets through one more than the largest int32_t because the sign is applied later and
    // -2147483648 is valid; the check after the loop refuses the positive one. Stopping here also
    // keeps a long row of digits from overflowing v.
    if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) return false;
  number = static_cast<int32_t>(v);
  return true;
}

// Laps decide first, then waypoints passed in the lap, then distanceToPreviousWaypoint, larger
// ahead each time. The sort is stable, so full ties keep the order they came in and do not swap
// places between updates.
std::vector<CarRef> RankCars(const std::vector<CarRef>& cars) {
  std::vector<CarRef> ranked = cars;
  std::stable_sort(ranked.begin(), ranked.end(), [](const CarRef& a, const CarRef& b) {
    if (a->currentLap != b->currentLap) return a->currentLap > b->currentLap;
    if (a->waypointsInCurrentLap.size() != b->waypointsInCurrentLap.size())
      return a->waypointsInCurrentLap.size() > b->waypointsInCurrentLap.size();
    return a->distanceToPreviousWaypoint > b->distanceToPreviousWaypoint;
  });
  return ranked;
}

// The road position only breaks ties: it is compared within a run of cars equal on all three keys,
// so it can't overturn a lap or waypoint lead. Sorting by those keys first is what puts the equals
// side by side.
std::vector<CarRef> RankCars(const std::vector<CarRef>& cars, const std::map<const Car*, double>& along) {
  std::vector<CarRef> ranked = RankCars(cars);
  auto equal = [](const CarRef& a, const CarRef& b) {
    return a->currentLap == b->currentLap && a->waypointsInCurrentLap.size() == b->waypointsInCurrentLap.size() &&
           a->distanceToPreviousWaypoint == b->distanceToPreviousWaypoint;
  };
  // Each run of equals, ordered by the road.
  for (size_t begin = 0; begin < ranked.size();) {
    size_t end = begin + 1;
    while (end < ranked.size() && equal(ranked[begin], ranked[end])) ++end;
    std::stable_sort(ranked.begin() + begin, ranked.begin() + end, [&](const CarRef& a, const CarRef& b) {
      auto ia = along.find(a.get()), ib = along.find(b.get());
      return ia != along.end() && ib != along.end() && ia->second > ib->second;
    });
    begin = end;
  }
  return ranked;
}

// Unlike RaceDistance this ignores height and is not clamped, so cars short of the waypoint still
// differ: 5 and 8 metres behind it give -5 and -8, and the first ranks ahead.
double AlongStretch(int32_t lastWaypoint, engine::Vec3 position, const std::vector<engine::Vec3>& path) {
  const size_t n = path.size();
  if (n < 2) return 0;
  const size_t at = lastWaypoint >= 0 && static_cast<size_t>(lastWaypoint) < n ? static_cast<size_t>(lastWaypoint) : 0;
  engine::Vec3 a = path[at], ab = path[(at + 1) % n] - a;
  ab.y = 0;
  const float len = engine::Length(ab);
  engine::Vec3 ap = position - a;
  ap.y = 0;
  return len > 1e-4f ? engine::Dot(ap, ab) / len : 0;
}

// Counts from 1; 0 means the list holds no player's car.
int32_t PlayerPosition(const std::vector<CarRef>& ranked) {
  for (size_t i = 0; i < ranked.size(); ++i)
    if (ranked[i]->carType == Car::UserType::PLAYER) return static_cast<int32_t>(i) + 1;
  return 0;
}

// `ranked` may contain the finishers too; they are skipped in the second loop so that no car is
// listed twice. With B finished and a ranking of A, B, C the places are B 1, A 2, C 3, and only B
// has a time.
std::vector<FieldPlace> FieldOrder(const std::vector<CarRef>& finishers, const std::vector<double>& finishSeconds,
                                   const std::vector<CarRef>& ranked) {
  std::vector<FieldPlace> field;
  for (size_t k = 0; k < finishers.size(); ++k) {
    std::optional<double> seconds;
    if (k < finishSeconds.size()) seconds = finishSeconds[k];
    field.push_back({finishers[k], static_cast<int32_t>(field.size()) + 1, seconds});
  }
  for (const CarRef& car : ranked)
    if (std::find(finishers.begin(), finishers.end(), car) == finishers.end())
      field.push_back({car, static_cast<int32_t>(field.size()) + 1, std::nullopt});
  return field;
}

Pedals PedalsFor(bool pointerHeld, engine::Vec2 p, int32_t halfX, int32_t halfY, Pedals previous) {
  if (!pointerHeld) return {};
  float hx = static_cast<float>(halfX), hy = static_cast<float>(halfY);
  if (p.x > hx && p.y < hy) return {1, 0, 0};
  if (p.x < hx && p.y < hy) return {0, 1, 0};
  // Above the zones, or exactly on the dividing line, a finger keeps the pedal it had, so sliding
  // upwards does not let go of the gas.
  return previous;
}

Pedals PedalsForPointers(const std::vector<engine::Pointer>& pointers, int32_t halfX, int32_t halfY,
                         std::map<int64_t, Pedals>& chosen) {
  std::map<int64_t, Pedals> now;
  Pedals all;
  for (const engine::Pointer& p : pointers) {
    if (!p.held) continue;
    auto was = chosen.find(p.id);
    Pedals mine = PedalsFor(true, p.position, halfX, halfY, was == chosen.end() ? Pedals{} : was->second);
    // Only held fingers enter the new map, so a lifted one is forgotten and its id starts without
    // a pedal next time.
    now[p.id] = mine;
    all.gas = std::max(all.gas, mine.gas);
    all.brake = std::max(all.brake, mine.brake);
    all.handbrake = std::max(all.handbrake, mine.handbrake);
  }
  chosen = std::move(now);
  return all;
}

// Counts how long the gas is held with the car hardly moving, then answers with full brake for
// reverseSeconds to back it off. Call it once per frame with the same state, as dt is what
// advances both timers.
Pedals Unstuck(Pedals asked, float forwardSpeed, float dt, bool controllable, UnstuckState& state,
               const UnstuckSettings& settings) {
  // Clearing the state here means gas held on the grid, before the car is released, does not count
  // as being stuck.
  if (!controllable || !std::isfinite(dt) || dt < 0) {
    state = {};
    return asked;
  }
  if (state.reverse > 0) {
    state.reverse -= dt;
    // Letting go of the gas ends it: the player has taken over.
    if (asked.gas <= 0) state.reverse = 0;
    return state.reverse > 0 ? Pedals{0, 1, 0} : asked;
  }
  const bool pushing = asked.gas > 0 && asked.brake <= 0 && std::fabs(forwardSpeed) < settings.stuckSpeed;
  // One frame without pushing starts the count again, so only an unbroken push reaches
  // stuckSeconds.
  state.stuck = pushing ? state.stuck + dt : 0;
  if (state.stuck >= settings.stuckSeconds) {
    state.stuck = 0;
    state.reverse = settings.reverseSeconds;
    return {0, 1, 0};
  }
  return asked;
}

// The dead zone is subtracted rather than just cut out, so steering grows from 0 at its edge
// without a jump. With zero 0.1, deadzone 0.05 and sensitivity 2, a tilt of 0.35 gives (0.25 -
// 0.05) * 2 = 0.4.
float TiltSteering(float tiltX, const SteerSettings& s) {
  if (!std::isfinite(tiltX)) return 0;
  const float v = tiltX - s.zero;
  const float beyond = std::abs(v) - s.deadzone;
  if (beyond <= 0) return 0;
  return std::clamp(std::copysign(beyond * s.sensitivity, v), -1.0f, 1.0f);
}

// Splits the strip below halfY into four equal columns: on a screen 800 wide, Left ends at 200,
// Right at 400, Brake at 600, and Gas takes the rest.
TouchZone ButtonZoneFor(engine::Vec2 pointer, int32_t screenWidth, int32_t halfY) {
  if (pointer.y >= halfY || screenWidth <= 0) return TouchZone::None;
  const float quarter = screenWidth / 4.0f;
  if (pointer.x < quarter) return TouchZone::Left;
  if (pointer.x < 2 * quarter) return TouchZone::Right;
  if (pointer.x < 3 * quarter) return TouchZone::Brake;
  return TouchZone::Gas;
}

ButtonControls ButtonControlsFor(const std::vector<engine::Pointer>& pointers, int32_t screenWidth, int32_t halfY,
                                 std::map<int64_t, TouchZone>& chosen) {
  std::map<int64_t, TouchZone> now;
  bool left = false, right = false;
  ButtonControls c;
  for (const engine::Pointer& p : pointers) {
    if (!p.held) continue;
    TouchZone zone = ButtonZoneFor(p.position, screenWidth, halfY);
    // A finger that slid above the strip keeps its last control; one that moved into another
    // column has already switched to it.
    if (zone == TouchZone::None)
      if (auto was = chosen.find(p.id); was != chosen.end()) zone = was->second;
    now[p.id] = zone;
    left |= zone == TouchZone::Left;
    right |= zone == TouchZone::Right;
    if (zone == TouchZone::Gas) c.pedals.gas = 1;
    if (zone == TouchZone::Brake) c.pedals.brake = 1;
  }
  chosen = std::move(now);
  // Left and right held together cancel out to 0.
  c.steering = (right ? 1.0f : 0.0f) - (left ? 1.0f : 0.0f);
  return c;
}

CameraFraming CameraFramingFor(int32_t index) {
  switch (index) {
    case 1:
      return {1.6f, 0.9f, 0.6f};
    case 2:
      return {5.0f, 3.0f, 0.6f};
    // Index 0, which SetDefaultCamera asks for, comes here along with any unknown index.
    default:
      return {4.5f, 2.0f, 1.4f};
  }
}

namespace {
// Two digits at least, with the sign in front for a negative value ("-05").
std::string TwoDigits(int64_t v) {
  char buf[24];
  // The sign is written apart because %02 counts it in the width: -5 would come out as "-5".
  std::snprintf(buf, sizeof buf, v < 0 ? "-%02lld" : "%02lld", static_cast<long long>(std::llabs(v)));
  return buf;
}
}  // namespace

// Minutes run on past an hour: 3725 gives "62:05".
std::string GetTimeString(int32_t t) {
  int64_t minutes = t / 60, seconds = t % 60;
  return std::to_string(minutes) + ":" + TwoDigits(seconds);
}

// Minutes wrap at the hour: 3725 gives "02:05".
std::string FormatTimerLabel(int32_t t) {
  int64_t minutes = (t / 60) % 60, seconds = t % 60;
  return TwoDigits(minutes) + ":" + TwoDigits(seconds);
}

std::string FinishTimeText(double seconds) {
  // Rounding to whole tenths before splitting carries into the minutes: 59.96 becomes 600 tenths
  // and reads "1:00.0", not "0:60.0".
  const int64_t tenths = std::llround(std::max(0.0, std::isfinite(seconds) ? seconds : 0.0) * 10);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld:%02lld.%lld", static_cast<long long>(tenths / 600),
                static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10));
  return buf;
}

std::string GapText(double seconds) {
  const double s = std::max(0.0, std::isfinite(seconds) ? seconds : 0.0);
  // Tests the rounded tenths, so 59.96 switches to "+1:00.0" instead of printing "+60.0 s".
  if (std::llround(s * 10) >= 600) return "+" + FinishTimeText(s);
  char buf[32];
  std::snprintf(buf, sizeof buf, "+%.1f s", s);
  return buf;
}

std::string FloatText(float value) {
  char buf[32];
  // %g drops trailing zeros, so 100 reads "100" where std::to_string would give "100.000000".
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(value));
  return buf;
}

// Turns the stored settings into the units TiltSteering works in: a sensitivity of 150 becomes
// 1.5, while the zero point is kept in thousandths, 250 for 0.25. Any steerMode other than 1 means
// tilt.
SteerSettings SteerSettingsFrom(const PlayerSettings& stored) {
  SteerSettings s;
  s.mode = stored.steerMode == 1 ? SteerSettings::Mode::Buttons : SteerSettings::Mode::Tilt;
  s.sensitivity = stored.tiltSensitivity / 100.0f;
  s.deadzone = stored.tiltDeadzone / 100.0f;
  s.zero = stored.tiltZero / 1000.0f;
  s.autoAccelerate = stored.autoAccelerate == 1;
  return s;
}

}  // namespace kalo
