// What makes a race look fast besides the road: skid marks and tyre smoke where cars slide (TyreEffects),
// and nitro flames that grow with the push (NitroFlame). The rules are the small pure functions below;
// the components only draw, so driving is the same with or without them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/physics/vehicle.h"

namespace kalo {

// ---- sliding ----

/// How hard a car's tyres slide, 0..1: its sideways speed over the road beyond 2.5 m/s (full at 8.5), or
/// enough to mark the road (not to smoke) while the brake is stamped on above 15 m/s. Nothing in the air.
float TyreSlide(float sidewaysMetresPerSecond, float forwardMetresPerSecond, float brake, bool grounded);
inline constexpr float kMarkSlide = 0.2f;   ///< a slide this hard lays skid marks
inline constexpr float kSmokeSlide = 0.4f;  ///< and this hard smokes
constexpr bool LaysMarks(float slide) { return slide >= kMarkSlide; }
constexpr bool Smokes(float slide) { return slide >= kSmokeSlide; }
/// Puffs a second from one sliding car: none below kSmokeSlide, then up to 14 at a full slide.
float SmokeRate(float slide);

/// Dust thrown from one wheel on loose ground, puffs a second: none below 4 m/s, up to 8 at 25 m/s.
float DustRate(float speedMetresPerSecond);
/// Whether a car's side at this many metres from a wall's face, at this speed, scrapes it (and throws sparks).
bool Scrapes(float wallGapMetres, float speedMetresPerSecond);
inline constexpr float kSparkRate = 40;  ///< sparks a second from a scraping car

/// What lies under and beside a point of the track, as the track tells it.
struct GroundAt {
  bool loose = false;                        ///< grass, sand, snow or gravel: wheels there throw dust
  engine::Color dust{0.7f, 0.62f, 0.5f, 1};  ///< the dust's colour there
  float wallGap = 1e9f;                      ///< metres from the point to the nearest wall's face
  engine::Vec3 wallOut{};                    ///< level, from the point towards that wall
};

/// How many marks and puffs the scene may hold at once, by the graphics quality (0 low, 1 medium, 2 high).
struct TyreEffectsBudget {
  int markSegments = 400;  ///< pieces of skid mark, about a metre each; the oldest go first
  int smokePuffs = 28;
  constexpr bool operator==(const TyreEffectsBudget&) const = default;
};
TyreEffectsBudget TyreEffectsBudgetFor(int32_t quality);

/// Lays skid marks under the wheels of every sliding car in the scene and puffs tyre smoke from them, dust
/// where wheels run on loose ground and sparks where a car scrapes a wall (those two where the track answers
/// `ground`). The marks are one ring of segments; smoke, dust and sparks share one pool of puffs: each is
/// drawn as a single mesh (one draw call) that is rebuilt only when it changes. Does nothing when no frames
/// are drawn (headless).
class TyreEffects : public engine::Component {
 public:
  TyreEffectsBudget budget;                        ///< read at start
  bool budgetByQuality = true;                     ///< at start, take the budget of the stored graphics quality
  float markWidth = 0.24f;                         ///< metres
  float markSpacing = 0.9f;                        ///< metres of wheel travel per segment
  float puffLife = 0.9f;                           ///< seconds
  float puffStartSize = 0.5f, puffEndSize = 1.6f;  ///< metres across
  float effectsReach = 90;                         ///< metres from the camera beyond which no dust or sparks start
  /// The track's answer for a point; empty: no dust and no sparks.
  std::function<GroundAt(engine::Vec3)> ground;

  int markCount() const { return static_cast<int>(marks_.size()); }
  int puffCount() const;
  /// The meshes drawn (for tests): marks and smoke, empty while there are none.
  const engine::Mesh* markMesh() const;
  const engine::Mesh* smokeMesh() const;

 protected:
  void OnStart() override;
  void OnFrame() override;

 private:
  struct Segment {
    engine::Vec3 corners[4];
    float alpha;
  };
  struct Puff {
    engine::Vec3 position, velocity;
    float age = 0;
    float life = 1;                    // seconds
    float startSize = 0, endSize = 0;  // metres across
    engine::Color color{};
    bool streak = false;  // drawn stretched along its motion (a spark)
    bool alive = false;
  };
  struct Watched {
    engine::Weak<engine::CarController> controller;
    std::array<engine::Weak<engine::Object>, 4> wheels;
    std::array<bool, 4> laying{};
    std::array<engine::Vec3, 4> lastPoint{}, lastLeft{}, lastRight{};
    float smokeDue = 0, dustDue = 0, sparkDue = 0;
    uint32_t nextWheel = 0;
  };
  void Watch();
  void Lay(Watched& w, int wheel, engine::Vec3 point, engine::Vec3 up, float slide);
  void EmitPuff(engine::Vec3 at, engine::Vec3 carVelocity);
  Puff& FreePuff();
  /// Dust from the wheels on loose ground and sparks where the car's sides meet a wall.
  void DustAndSparks(Watched& w, const std::array<engine::Vec3, 4>& contacts, engine::Vec3 velocity, float dt);
  void StepPuffs(float dt);
  void BuildMarkMesh();
  void BuildSmokeMesh();
  float Jitter();

  std::vector<Watched> watched_;
  std::vector<Segment> marks_;
  size_t nextMark_ = 0;
  bool marksChanged_ = false;
  std::vector<Puff> puffs_;
  engine::Weak<engine::MeshRenderer> markRenderer_, smokeRenderer_;
  engine::Weak<engine::Object> camera_;
  float rewatchClock_ = 0;
  float markRebuildClock_ = 0;
  uint32_t seed_ = 12345;
};

// ---- nitro ----

/// The flames' length for a nitro push (the player's car's per-step impulse): 0.6 of the modelled flame
/// for a weak push, growing to 1.6 for the strongest.
float NitroFlameLength(float push);

/// Sits on a car's "NOS" object and, while it is shown, stretches every child flame out of its exhaust by the
/// push, lit with a short ramp and a flicker.
class NitroFlame : public engine::Component {
 public:
  float push = 100;           ///< the nitro push the flames show
  float rampSeconds = 0.15f;  ///< from lit to full length

 protected:
  void OnEnable() override;
  void OnFrame() override;

 private:
  float lit_ = 0;
  float clock_ = 0;
};

}  // namespace kalo
