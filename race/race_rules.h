// The race's rules as small functions over plain data: roster, car tuning, lap rule, ranking, pedals,
// nitro charge, camera framings and time texts. The components in race/ are thin glue around these.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/car.h"
#include "data/player_settings.h"
#include "platform/engine/input.h"
#include "platform/engine/math.h"

namespace kalo {

// ---- opponents ----

/// Catalog car ids that a difficulty fields, in pool order. Difficulties outside 0..20 get the fallback pool.
std::vector<int32_t> RosterForDifficulty(int32_t difficulty);

// ---- car tuning ----

/// What ApplyCarValues writes into a car controller for one racer.
struct CarValues {
  float maxSpeed = 0;
  float engineTorque = 0;
  float brakeTorque = 0;
  float steerAngle = 0;
  /// A computer car: speed-sensitive steering on, front-wheel drive. The player's car keeps its template's.
  bool computerCar = false;
  /// The player's nitro push; only meaningful for the player's car.
  float nitroPush = 0;
};

/// Every value is (rating / 10) x constant in single precision; computer cars get fixed brakes and steering.
CarValues CarValuesFor(const Car& car);

// ---- computer drivers ----

/// How the computer drivers of a career level race: the share of their cars' limits they drive at
/// (ComputerDriver::skill, 0..1), the level row's in LevelCatalog; outside the catalog, its nearest level's.
float ComputerSkillForLevel(int32_t levelIndex);

/// After the player has lost a level `losses` times in a row its computer drivers ease off, 0.04 of skill for
/// each loss up to four, so that a level beaten in the bench in five tries stays within five for a player.
float ComputerSkillAfterLosses(float levelSkill, int32_t losses);

/// Catch-up for the computer cars, within fair limits: a field behind the player is driven closer to its cars'
/// limits (corner speeds, braking points), a field ahead a little further from them. The car itself never
/// changes: no extra pull, no top speed beyond its own, never moved.
struct RubberBandLimits {
  float span = 150;            ///< metres of gap at which the full effect applies
  float maxSkillGain = 0.15f;  ///< most skill added behind the player
  float maxSkillCut = 0.1f;    ///< most skill taken off ahead of the player
};
/// The skill a computer driver of `baseSkill` drives with when the field is `gapMetres` ahead of the player
/// along the track (negative: behind). The change grows linearly with the gap up to `span`, then stays at its
/// limit; the result stays within 0..1. No gap (or not a finite one) changes nothing.
float RubberBandSkill(float baseSkill, float gapMetres, const RubberBandLimits& limits = {});

/// The computer drivers of a race are not all alike: the k-th of `drivers` (in spawn order, which the grid and
/// the cars are drawn independently of) races `spread` of skill apart from the first to the last, evenly
/// between. The first is always `spread / 2` above the level's skill (a lone driver too), so the player's
/// nearest rival drives the same way in a field of any size; the last is `spread / 2` below it.
float DriverSkillOffset(int32_t driver, int32_t drivers, float spread);
/// Skill between the race's fastest and slowest computer driver.
inline constexpr float kDriverSkillSpread = 0.08f;

/// A computer car drives by how good a car it is: skill above the level's for a car rated above the average
/// of the difficulty's pool (the mean of its top speed, handling and brakes ratings), below it for one rated
/// under, `perRating` for each point. The kit's tuning of a computer car leaves its handling and brakes
/// aside; this is where they count, so a field spreads by its cars.
float CarSkillOffset(const Car& car, const std::vector<CarRef>& pool, float perRating = 0.06f);

/// How far a racer has come along the closed path of waypoints: whole laps, the path up to the last waypoint
/// it passed, and how far it is along the stretch to the next one (its position projected on that stretch).
/// Metres; before the first waypoint a racer stands at 0.
double RaceDistance(int32_t lap, int32_t lastWaypoint, engine::Vec3 position, const std::vector<engine::Vec3>& path);

/// The waypoints' closed path measured once, for RaceDistance every frame.
struct RacePath {
  std::vector<engine::Vec3> points;
  std::vector<double> startOf;  ///< metres along the loop where the stretch from points[i] to the next begins
  double loop = 0;              ///< metres once round
};
RacePath MeasureRacePath(std::vector<engine::Vec3> points);
double RaceDistance(int32_t lap, int32_t lastWaypoint, engine::Vec3 position, const RacePath& path);

// ---- waypoints and laps ----

/// The number in a waypoint's name: every "Waypoint" removed, blanks around allowed, then a decimal integer.
bool ReadWaypointNumber(std::string_view objectName, int32_t& number);
/// Only the next waypoint or waypoint 0 counts.
constexpr bool AcceptsWaypoint(int32_t number, int32_t lastWaypoint) {
  return number == lastWaypoint + 1 || number == 0;
}
/// Crossing waypoint 0 closes a lap once every waypoint of the lap is recorded.
constexpr bool ClosesLap(int32_t number, size_t recordedInLap, size_t waypointCount) {
  return number == 0 && recordedInLap == waypointCount;
}
constexpr bool HasFinished(int32_t currentLap, int32_t totalLaps) { return currentLap + 1 > totalLaps; }

// ---- standings ----

/// A new list sorted by lap, waypoints recorded in the lap and distance from the previous waypoint, each
/// descending; stable, so ties keep their previous order.
std::vector<CarRef> RankCars(const std::vector<CarRef>& cars);
/// The same, with cars equal on those three keys put in order of how far along the road they stand
/// (`along`, metres, larger first): so the grid and the run to the first waypoint, where no car has recorded
/// anything yet, rank as the cars stand. A car `along` does not hold keeps its place among its equals.
std::vector<CarRef> RankCars(const std::vector<CarRef>& cars, const std::map<const Car*, double>& along);
/// How far a racer stands along the stretch from its last waypoint to the next, metres: negative behind the
/// waypoint (the grid, behind waypoint 0), unlike RaceDistance, which counts from the waypoint on.
double AlongStretch(int32_t lastWaypoint, engine::Vec3 position, const std::vector<engine::Vec3>& path);
/// 1 + the index of the first player's car, or 0 when there is none.
int32_t PlayerPosition(const std::vector<CarRef>& ranked);

/// One car's place in a race's result.
struct FieldPlace {
  CarRef car;
  int32_t place = 0;
  std::optional<double> seconds;  ///< race clock at its finish; none for a car that has not finished
};
/// The whole field: the finishers in finishing order with their times, then every other car in the order
/// of `ranked` (the standings).
std::vector<FieldPlace> FieldOrder(const std::vector<CarRef>& finishers, const std::vector<double>& finishSeconds,
                                   const std::vector<CarRef>& ranked);

// ---- controls ----

struct Pedals {
  float gas = 0;
  float brake = 0;
  float handbrake = 0;
  constexpr bool operator==(const Pedals&) const = default;
};

/// Touch pedals: the bottom third of the screen, right of the middle for gas and left of it for brake.
/// A finger held elsewhere (the middle line included) keeps the pedals as they were.
Pedals PedalsFor(bool pointerHeld, engine::Vec2 pointer, int32_t halfX, int32_t halfY, Pedals previous);
/// The pedals of several fingers at once: each held pointer keeps its own pedals by the rule above (`chosen`
/// remembers them by pointer id between frames), and a pedal is pressed while any finger presses it.
Pedals PedalsForPointers(const std::vector<engine::Pointer>& pointers, int32_t halfX, int32_t halfY,
                         std::map<int64_t, Pedals>& chosen);

/// The player's own settings of the controls (stored as Kalo_SteerMode, Kalo_TiltSensitivity, ...).
struct SteerSettings {
  enum class Mode { Tilt = 0, Buttons = 1 };
  Mode mode = Mode::Tilt;
  /// Steering per g of sideways tilt beyond the dead zone (1: tilting the phone flat on its side is full lock).
  float sensitivity = 1;
  /// g of tilt around straight ahead that steers nothing.
  float deadzone = 0;
  /// The sideways tilt, in g, that counts as straight ahead (the player's calibrated hold).
  float zero = 0;
  /// Gas is held unless the player brakes.
  bool autoAccelerate = false;
};

/// The controls' view of the player's stored settings.
SteerSettings SteerSettingsFrom(const PlayerSettings& stored);

/// Steering from the sideways tilt: measured from the calibrated zero, nothing inside the dead zone, then
/// growing from 0 at its edge by the sensitivity, clamped to full lock.
float TiltSteering(float tiltX, const SteerSettings& s);
/// Auto-accelerate: full gas whenever the brake is not pressed.
constexpr Pedals AutoAccelerate(Pedals p, bool on) {
  if (on && p.brake <= 0) p.gas = 1;
  return p;
}

/// A car held against a wall with gas goes nowhere: after a moment of that it backs off by itself, the
/// brake (which reverses a car at a standstill) held for a while with the steering turned the other way,
/// and then the player's own pedals again.
struct UnstuckSettings {
  float stuckSpeed = 0.5f;      ///< m/s: slower than this with gas held counts as stuck
  float stuckSeconds = 1.5f;    ///< seconds stuck before it backs off
  float reverseSeconds = 1.2f;  ///< seconds it backs off for
};
struct UnstuckState {
  float stuck = 0;    ///< seconds stuck so far
  float reverse = 0;  ///< seconds of backing off left
  bool reversing() const { return reverse > 0; }
};
/// The pedals a car drives with this frame of `dt` game seconds, given what the player asks and the car's
/// forward speed: the asked pedals, or backing off (brake 1) while a back-off lasts. Without control (the
/// grid, a finish) nothing counts as stuck.
Pedals Unstuck(Pedals asked, float forwardSpeed, float dt, bool controllable, UnstuckState& state,
               const UnstuckSettings& settings = {});

/// What the fingers ask of a car that steers by buttons.
struct ButtonControls {
  Pedals pedals;
  float steering = 0;  ///< -1 full left .. 1 full right
};
/// Which on-screen control a finger holds in button steering.
enum class TouchZone { None, Left, Right, Brake, Gas };
/// Steering by buttons: the bottom third of the screen in four: left, right, brake and gas, from the left
/// edge. A finger that slides up out of the bottom third keeps the control it held; each finger is its own
/// control, so one can hold LEFT while another holds GAS.
TouchZone ButtonZoneFor(engine::Vec2 pointer, int32_t screenWidth, int32_t halfY);
ButtonControls ButtonControlsFor(const std::vector<engine::Pointer>& pointers, int32_t screenWidth, int32_t halfY,
                                 std::map<int64_t, TouchZone>& chosen);

// ---- nitro ----

/// The display's nitro charge after one 0.05 s step: burning takes 0.01, idle adds 0.001, no upper bound.
constexpr float NitroChargeStep(float nosValue, bool isNOSOn) { return isNOSOn ? nosValue - 0.01f : nosValue + 0.001f; }
/// The nitro pushes only while at least this many of the car's wheels are on the ground.
constexpr int kNitroGroundedWheels = 2;
/// A burn may start only above this charge.
constexpr float kNitroStartCharge = 0.1f;
/// The gauge shows the charge only while it lies in 0..1.
constexpr bool GaugeShowsCharge(float nosValue) { return nosValue >= 0 && nosValue <= 1; }

// ---- cameras ----

struct CameraFraming {
  float distance;    ///< metres behind the car
  float height;      ///< metres above it
  float lookHeight;  ///< metres above the car the camera aims at: higher aims further down the road
};
/// The three chase-camera framings; any other index gives framing 0, the chase view high and far enough to
/// show where the road goes.
CameraFraming CameraFramingFor(int32_t index);
constexpr int32_t NextCamera(int32_t current) { return current + 1 >= 3 ? 0 : current + 1; }

// ---- time texts ----

/// Whole seconds of a race time (a hair of tolerance: a routine due at a whole second may read just below).
constexpr int32_t WholeSeconds(double seconds) { return seconds > 0 ? static_cast<int32_t>(seconds + 1e-6) : 0; }

/// Whole minutes, a colon and two-digit seconds: 75 gives "1:15", 3600 gives "60:00".
std::string GetTimeString(int32_t t);
/// The race timer label: minutes within the hour and seconds, two digits each ("01:15"; an hour shows "00:00").
std::string FormatTimerLabel(int32_t t);

/// A finishing time to the tenth: "1:02.4", "12:00.0".
std::string FinishTimeText(double seconds);
/// A gap behind the winner to the tenth: "+1.3 s", "+1:03.2" from a minute on.
std::string GapText(double seconds);

/// A float as the log shows it: shortest plain form ("180", "0.5").
std::string FloatText(float value);

}  // namespace kalo
