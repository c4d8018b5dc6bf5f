// The vehicle kit: a car controller on a raycast-wheel body, a computer driver that follows a path,
// a chase camera, a body-lean effect and a builder of car objects from plain settings.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/physics/physics.h"

class btRigidBody;

namespace engine {

enum class DrivenWheels { Front, Rear, All };

/// Everything that decides how a CarController drives, in SI units. The pull of the engine and the
/// brakes are given as the accelerations they reach (the car's mass scales them into forces), so a
/// value means the same on a light car as on a heavy one.
struct CarControllerSettings {
  // ---- engine, brakes, steering ----
  float topSpeed = 150 / 3.6f;          ///< m/s, steady speed on a long flat straight: the pull fades to 0 there
  float driveAcceleration = 3;          ///< m/s², full gas from standstill, shaped by the per-gear torque curves
  float brakeDeceleration = 6.5f;       ///< m/s², full brake, before the tyres' grip limits it
  float steerLock = 22 * kDegToRad;     ///< rad, the front wheels' largest angle at low speed
  bool speedSensitiveSteering = false;  ///< the lock shrinks to 30 % at top speed instead of to 60 %
  DrivenWheels drivenWheels = DrivenWheels::Rear;
  int gearCount = 5;  ///< forward gears, 1..8

  // ---- chassis ----
  float wheelRadius = 0.34f;            ///< m
  float suspensionRestLength = 0.3f;    ///< m of travel from fully out to fully in
  float suspensionFrequency = 2.0f;     ///< Hz, the car bouncing on its springs (stiff: low cars clear the road)
  float suspensionDampingRatio = 0.5f;  ///< 1 = critically damped
  float frontGrip = 1.25f;              ///< tyre friction coefficient
  float rearGrip = 1.45f;               ///< higher than the front: the car runs wide instead of spinning
  float antiRoll = 0.6f;                ///< 0..1, share of the spring rate that resists roll
  float downforce = 0.5f;               ///< extra load at 300 km/h (83.3 m/s), in car weights; grows with speed²
};

/// Drives a car on four raycast wheels: sits on the car's root object beside its RigidBody, which is
/// made of the car's colliders (a box on the root or a child). The wheels are found among the root's
/// direct children by the names in kWheelNames (front left, front right, rear left, rear right); each
/// wheel object's local position when the controller starts is its centre with the suspension fully
/// out, and the controller moves and spins the wheel objects every frame (visual only: the physics
/// uses one ray per wheel, which never sees trigger volumes). Missing wheels: the car cannot drive
/// (one error line).
///
/// Every setting is monotonic: higher is faster, stronger or sharper. Arcade aids keep every car
/// drivable: the rear tyres grip more than the front (cars run wide rather than spin), yaw faster than
/// the grip allows is damped, anti-roll bars and downforce keep it flat and planted, and lateral grip
/// has priority over drive on the rear wheels.
///
/// Inputs while `controllable` is off are ignored: gas 0, steering centred, all four brakes hold the
/// car still. Brake held at (near) standstill without gas drives backwards, up to 30 km/h.
///
/// A setting that is not a usable number (a top speed, wheel radius, suspension travel or spring
/// frequency not above 0, a negative or non-finite acceleration, lock, grip, anti-roll or downforce) goes
/// back to its default at the next step, with one error line.
///
/// Recovery: every half second with all wheels down and the car upright, the pose is remembered. A car
/// that falls below the world's kill height goes back to that pose at rest; a car lying on its side or
/// roof and nearly still for 2.5 s is set back on its wheels where it is.
class CarController : public Component, public PhysicsAction {
 public:
  /// The child that is seen, leaning with the car (BuildCarObject makes it).
  static constexpr const char* kBodyName = "Body";
  static constexpr std::array<const char*, 4> kWheelNames{"Wheel_FL", "Wheel_FR", "Wheel_RL", "Wheel_RR"};

  /// How the car drives; read at each step. A change of topSpeed or gearCount rebuilds the torque
  /// curves at the next step (or at once through RebuildTorqueCurves).
  CarControllerSettings settings;
  /// No driving input of any source acts while this is off; the car then holds still under its brakes.
  bool controllable = true;
  /// The child that holds the car's visible body.
  Weak<Object> bodyObject;
  /// Rebuilds the per-gear torque curves and gear speeds from the settings.
  void RebuildTorqueCurves();

  // ---- inputs (whoever drives writes these every frame) ----
  float gas = 0;        ///< 0..1
  float brake = 0;      ///< 0..1
  float handbrake = 0;  ///< 0..1
  float steering = 0;   ///< -1 (left) .. 1 (right)

  // ---- read-outs ----
  float speedKmh() const;
  float engineRpm() const;
  /// 1.. gearCount forward, -1 reversing, 0 standing still.
  int gear() const;
  /// Forward speed in metres per second (negative when reversing).
  float forwardSpeed() const;
  /// Largest front-wheel angle at the current speed, radians.
  float steerLockNow() const;
  int groundedWheels() const;
  bool wheelGrounded(int index) const { return index >= 0 && index < 4 && wheels_[index].grounded; }
  /// Times the controller moved the car back: set back on its wheels, or put back after falling off the world.
  int setBacks() const { return setBacks_; }

  /// Engine pull at a forward speed as a share of driveAcceleration (0 at and above top speed), from the
  /// per-gear torque curves.
  float DriveShare(float speedMs) const;

  void BeforeStep(PhysicsWorld& world, float stepSeconds) override;
  CarController* AsCar() override { return this; }

 protected:
  void OnEnable() override;
  void OnStart() override;
  void OnLateFrame() override;
  void OnDisable() override;

 private:
  struct Wheel {
    Weak<Object> object;
    Vec3 center{};        // car space, suspension fully out
    Quat baseRotation{};  // the wheel object's own local rotation at start
    bool front = false;
    bool grounded = false;
    float suspension = 0;  // current length, metres
    float spin = 0;        // radians
  };
  // One physics step's view of the body, shared by the stages below.
  struct StepState {
    PhysicsWorld* world = nullptr;
    btRigidBody* body = nullptr;
    float dt = 0;          // seconds
    float springRate = 0;  // N/m per wheel, set by Suspension
    Quat rot{};
    Vec3 com{}, origin{}, up{}, fwd{}, vel{}, spin{};
    float mass = 0;
  };
  // The driver's inputs after the control switch and clamping.
  struct Pedals {
    float gas = 0, brake = 0, hand = 0, steer = 0;
    bool hold = false;  // control off: the brakes hold the car
  };
  // What the engine and the brakes ask of the tyres this step.
  struct Drive {
    float force = 0;       // N along the car, all driven wheels together
    float brakeShare = 0;  // 0..1 of full braking
    bool reversing = false;
  };
  // Where a wheel's ray met the ground and how hard the spring pushes there.
  struct Contact {
    Vec3 point, normal;
    float load = 0, compression = 0;
  };
  void FindWheels();
  void CheckSettings();
  void PutBack(RigidBody& body);
  bool Driven(const Wheel& w) const;
  Pedals ReadInputs() const;
  float SteerWheels(float steerIn, float dt);
  Drive DriveAndBrake(const StepState& s, const Pedals& in) const;
  int Suspension(StepState& s, std::array<Contact, 4>& contacts, float& totalLoad);
  void AntiRoll(StepState& s, const std::array<Contact, 4>& contacts);
  void Tyres(StepState& s, const std::array<Contact, 4>& contacts, float totalLoad, const Pedals& in, float steerAngle,
             const Drive& drive);
  void Aerodynamics(StepState& s, float handIn);
  void GearAndRevs(bool reversing, float gasIn, float dt);
  void Recovery(StepState& s, int grounded, RigidBody& rb);

  PhysicsWorld* world_ = nullptr;
  float builtTopSpeed_ = -1;                    // m/s the curves were built for
  std::vector<float> gearTopSpeeds_;            // m/s, per gear
  std::vector<std::vector<float>> gearCurves_;  // per gear: pull share sampled over its speed range
  std::array<Wheel, 4> wheels_{};
  bool wheelsFound_ = false;
  float steerNow_ = 0;  // smoothed steering input
  float forwardSpeed_ = 0;
  int gear_ = 0;
  float rpm_ = 800;
  float goodPoseClock_ = 0;
  float upsideDownClock_ = 0;
  int setBacks_ = 0;
  bool haveGoodPose_ = false;
  Vec3 goodPosition_{};
  Quat goodRotation_{};
};

/// The path a computer driver follows: points in driving order around a closed loop.
struct DrivingPath {
  std::vector<Vec3> points;
  std::vector<float> widths;  ///< road width at each point, metres (optional)
};

/// Everything that decides how a ComputerDriver drives, in SI units, apart from its skill (which the race
/// may change as often as every step). Distances are metres along the ground, speeds metres per second.
/// Read at every step, the road width when the path is read.
struct ComputerDriverSettings {
  // ---- the line ahead ----
  float roadWidth = 10;   ///< m, where the path's points carry no trigger volume to read it from
  int followWindow = 24;  ///< samples of the line searched ahead of the last one (a quarter as many behind), 0 or more
  float lookAheadBase = 5;          ///< m ahead of its place on the line it steers at, standing still
  float lookAheadPerSpeed = 0.55f;  ///< s: metres further per metre per second at skill 0
  float lookAheadSkillCut = 0.15f;  ///< s taken off lookAheadPerSpeed at skill 1 (a better driver aims closer)
  float minSteerLock = 0.05f;       ///< rad: the steering's full lock is read as at least this

  // ---- the speed it aims for ----
  float cornerGripBase = 0.55f;      ///< share of the tyres' grip trusted in bends at skill 0
  float cornerGripPerSkill = 0.55f;  ///< share added at skill 1
  float brakeBase = 0.6f;            ///< share of the brakes (or the grip, if less) used at skill 0
  float brakePerSkill = 0.35f;       ///< share added at skill 1
  float brakeMaxShare = 0.95f;       ///< never more of the brakes or the grip than this
  int speedWindow = 4;               ///< samples from its own on: it aims for the slowest of them
  float offLineAngle = 1.0f;         ///< rad between its heading and the aim beyond which it slows to offLineSpeed
  float offLineSpeed = 8;            ///< m/s while far off its line or pointing away from it

  // ---- pedals ----
  float gasBase = 0.35f;       ///< gas for any speed short of the target
  float gasPerSpeed = 1.0f;    ///< gas added per m/s short: full from about 0.65 m/s
  float brakeSlack = 0.5f;     ///< m/s over the target it lets go before braking
  float brakePerSpeed = 0.3f;  ///< brake per m/s over the target

  // ---- other cars ----
  float carFeelBase = 6;          ///< m ahead it watches for cars, standing still
  float carFeelPerSpeed = 0.5f;   ///< s: metres further per metre per second
  float carFeelHalfWidth = 2.6f;  ///< m either side of its heading it watches
  float carAvoidSteer = 0.5f;     ///< steering away from a car at the nose, fading to 0 at the end of the range
  float followHalfWidth = 2.0f;   ///< m either side: a car this close across is right ahead, to follow or pass
  float followGap = 6;            ///< m it keeps behind a car it follows
  float followPerGap = 0.6f;      ///< 1/s: m/s faster than the car ahead per metre of gap beyond followGap
  float followMinSpeed = 3;       ///< m/s: a car ahead never slows it below this (unless it is pulling over)
  float passSpeedMargin = 1.0f;   ///< m/s: a car ahead slower than the aimed-for speed by more is passed
  float passOffset = 3.0f;        ///< m across the line the aim moves to pass
  float passShiftRate = 1.5f;     ///< m/s the aim moves across
  float passWallMargin = 1.6f;    ///< m the passing aim keeps from the road's edge
  float passHoldSeconds = 2.0f;   ///< s the pass goes on after the car in front is out of the way

  // ---- walls ----
  int wallFeelEverySteps = 6;     ///< physics steps between looks, 1 or more (long rays over a detailed track are dear)
  float wallFeelBase = 4;         ///< m the two feelers reach, standing still
  float wallFeelPerSpeed = 0.3f;  ///< s: metres further per metre per second
  float wallFeelMax = 14;         ///< m, the feelers' longest reach
  float feelerHeight = 0.6f;      ///< m above the car's origin the feelers start
  float feelerForward = 1.5f;     ///< m ahead of the car's origin the feelers start
  float feelerSpread = 0.55f;     ///< metres sideways per metre forward: the feelers point ahead-left and ahead-right
  float wallMaxNormalUp = 0.6f;   ///< a surface whose normal points up by less than this is a wall
  float wallSteer = 0.6f;         ///< steering away from a wall at the feeler's start, fading to 0 at its end

  // ---- stuck and lost ----
  float stuckGas = 0.3f;        ///< wanting to go: more gas than this
  float stuckSpeed = 1.0f;      ///< m/s: nearly still, below this
  float stuckSeconds = 1.5f;    ///< s nearly still while wanting to go: start reversing
  float reverseSeconds = 1.5f;  ///< s one reverse lasts
  float progressStep = 10;      ///< m along the line that count as progress
  float resetSeconds = 7;       ///< s without progress: put back on the path
  float offPathDistance = 40;   ///< m from the line: put back on the path
  float pathRetrySeconds = 1;   ///< s between looks for a path while it has none

  // ---- pulling over ----
  float pullOverMargin = 2.5f;        ///< m between a pulled-over car's centre and the road's edge
  float pullOverDeceleration = 3.5f;  ///< m/s² while pulling over
  float pullOverCrawl = 4;            ///< m/s it keeps until it has reached the side
  float pullSideSlack = 0.5f;         ///< m left of the line it must be to pull over to the left
  float pullOverReached = 1.0f;       ///< m from the side's aim: it has reached the side
  float parkedSpeed = 0.3f;           ///< m/s below which, stopping at the side, it parks
};

/// Drives its car's CarController along the scene's path (see `pathContainer`): steers at a point ahead
/// on a smoothed line through the path's points, brakes before corners by their curvature and its
/// speed, keeps off other cars and walls, and recovers when stuck (reverses for a while; when that
/// does not help within some seconds, or it left the path far behind, it puts the car back on the line
/// facing along it). Acts only through the controller's inputs, in physics steps, so it obeys the
/// controller's control switch.
///
/// PullOver() takes the car off the line once its race is done: it eases to the side of the road it is
/// nearer to (the road's width is read from the trigger volumes of the path's points, where they have one),
/// slows to a stop there and then switches its controller's control off, so the brakes hold it.
class ComputerDriver : public Component {
 public:
  /// 0..1: how close to the car's limit it drives.
  float skill = 0.8f;
  /// Where the path comes from: the children of the object of this name (Engine::Find), in order (their
  /// world positions). Whoever adds the driver names it.
  std::string pathContainer;
  /// How it drives (see ComputerDriverSettings).
  ComputerDriverSettings settings;

  /// Leaves the line for the side of the road and parks there (see the class comment). Once is enough.
  void PullOver();
  bool pullingOver() const { return pullingOver_; }
  /// Stopped at the side of the road after PullOver, control switched off.
  bool parked() const { return parked_; }
  /// Signed distance of a point from the smoothed line, metres (positive: right of the driving direction).
  float OffsetFromLine(Vec3 point) const;

  // ---- read-outs ----
  const DrivingPath& path() const { return path_; }
  /// Samples of the smoothed line, about 2 m apart.
  const std::vector<Vec3>& line() const { return line_; }
  int lineIndex() const { return index_; }
  /// Distance driven along the line since the start, metres (laps add the line's length).
  double progress() const { return progress_; }
  int resets() const { return resets_; }
  int reverses() const { return reverses_; }
  /// Re-reads the path from `pathContainer`; false when it is missing or has fewer than 3 points.
  bool ReadPath();

 protected:
  void OnStart() override;
  void OnPhysicsStep(float stepSeconds) override;

 private:
  // One physics step's view of the car, shared by the stages below.
  struct Pose {
    Vec3 pos{}, fwd{}, right{};
    float speed = 0;  // m/s along the car
  };
  // The point it steers at this step.
  struct Aim {
    float angle = 0;       // rad from the car's heading to the point (positive: right)
    float lateral = 0;     // m right of the line the car stands; read only while pulling over
    float sideOffset = 0;  // m right of the line it aims while pulling over
  };
  // What the other cars ahead ask of it this step.
  struct Traffic {
    float avoid = 0;        // steering away from them
    float follow = 1e9f;    // m/s that keeps a gap to the car ahead
    bool blocked = false;   // held up by a slower car right ahead
    float blockerSide = 0;  // m right of the line the slowest car in the way stands
  };
  // What it asks of its car's controller.
  struct Pedals {
    float gas = 0, brake = 0, steer = 0;
  };

  void BuildLine();
  void BuildSpeedProfile();
  // The settings the speed profile is built from besides the skill and the car's own.
  std::array<float, 5> ProfileShares() const;
  int NearestSample(Vec3 p, int from, int window) const;
  void PutBackOnLine(int sample);
  // The stages of a physics step, in order.
  void WaitForPath(CarController& car, float dt);
  void FollowLine(Vec3 pos);
  Aim AimAhead(const Pose& p, float dt);
  float LineSpeedAhead(float aimAngle) const;
  Traffic WatchCars(const CarController& car, PhysicsWorld& world, const Pose& p, float target) const;
  void FeelWalls(PhysicsWorld& world, const Pose& p);
  void PlanPass(const Traffic& traffic, float dt);
  float PullOverSpeed(float target, const Aim& aim, float dt);
  Pedals PedalsFor(float target, float speed) const;
  void StopAtTheSide(CarController& car, const Pedals& out, float target, float speed);
  void RecoverWhenStuck(const CarController& car, Pedals& out, const Pose& p, float dt);
  /// Unit vector to the right of the line at a sample, along the ground.
  Vec3 LineRight(int sample) const;

  DrivingPath path_;
  std::vector<Vec3> line_;
  std::vector<float> lineWidth_;  // road width at each sample, metres
  std::vector<float> lineS_;      // distance along the line at each sample
  std::vector<float> lineSpeed_;  // m/s the driver aims for at each sample
  // What the speed profile reads of the line's shape, measured once with the line: the radius of the bend
  // at each sample and the length from each sample to the next (the profile follows the skill, which the
  // race changes as often as every step).
  std::vector<float> lineRadius_;
  std::vector<float> lineStep_;
  float lineLength_ = 0;
  float profileTopSpeed_ = -1;  // m/s the speed profile was built for
  float profileBrake_ = -1;     // m/s² the speed profile was built for
  float profileSkill_ = -1;
  std::array<float, 5> profileShares_{};
  int index_ = -1;
  double progress_ = 0;
  double bestProgress_ = 0;
  float noProgressClock_ = 0;
  float stuckClock_ = 0;
  float reverseClock_ = 0;
  float pathRetryClock_ = 0;
  bool pathMissingLogged_ = false;
  int resets_ = 0;
  int reverses_ = 0;
  int stepCounter_ = 0;
  float wallSteer_ = 0;
  bool pullingOver_ = false;
  bool parked_ = false;
  float passOffset_ = 0;  // metres right of the line it aims now while passing
  float passTarget_ = 0;  // metres right of the line it is moving its aim to
  float passSide_ = 1;    // +1 passes on the right, -1 on the left
  float passHold_ = 0;    // seconds the pass goes on after nothing holds it up
  float pullSide_ = 1;    // +1 right of the line, -1 left
  float pullSpeed_ = 0;   // m/s it allows itself now, falling
  bool pullSideKnown_ = false;
};

/// How a chase view's field of view answers the target's speed and boosts.
struct ChaseViewSettings {
  float widenFromSpeed = 8;       ///< metres per second below which the view stays at its base
  float widenPerSpeed = 0.3f;     ///< degrees per metre per second above widenFromSpeed
  float maxWidening = 14;         ///< degrees: speed and kick together widen the view by at most this
  float maxFieldOfView = 110;     ///< degrees: never wider than this, whatever the base
  float kickDegrees = 7;          ///< degrees a boost kick adds at its peak
  float kickRiseSeconds = 0.12f;  ///< seconds from a kick to its peak (a ramp, so the view never jumps)
  float kickDecaySeconds = 0.5f;  ///< seconds for the kick to fall to 1/e of its peak
  float speedSmoothing = 3;       ///< per second: how fast the speed's widening eases toward its new value
};

/// Degrees the view should span for this target speed (metres per second) and kick level (0..1).
float ChaseFieldOfView(float baseFieldOfView, float speed, float kick, const ChaseViewSettings& s);
/// A kick's level after `dt` seconds: it ramps up to 1 while `rising`, then decays; continuous throughout.
float StepChaseKick(float level, bool& rising, float dt, const ChaseViewSettings& s);

/// Follows a target from behind and above, looking at it, kept out of the ground and on the target's
/// side of walls. Follows in the late-frame phase; turns with the target smoothly, never lags in
/// distance. Widens the Camera on its object with the target's speed and with kicks (boosts).
class ChaseCamera : public Component {
 public:
  Weak<Object> target;
  float distance = 2.6f;         ///< metres behind the back of the target (the back face of its box collider)
  float height = 1.09f;          ///< metres above the target's origin
  float lookHeight = 0.6f;       ///< metres above the target's origin the camera looks at
  float turnSmoothing = 6;       ///< per second: how fast the camera swings round behind the target
  float groundClearance = 0.4f;  ///< metres the camera keeps above the ground
  /// Metres the camera keeps in front of a wall between it and the target (more than the near clip).
  float wallClearance = 0.35f;
  /// Per second: how fast the camera eases back out once a wall no longer blocks it (blocking pulls it in at once).
  float wallRecovery = 3;
  /// Degrees: the Camera's vertical field of view at a standstill (the screen's shape chooses it).
  float baseFieldOfView = 60;
  ChaseViewSettings view;

  /// A short widening of the view, as when a boost fires.
  void Kick() { kickRising_ = true; }
  float kickLevel() const { return kick_; }
  bool kickRising() const { return kickRising_; }

 protected:
  void OnLateFrame() override;

 private:
  Vec3 heading_{};
  bool hasHeading_ = false;
  float speedSeen_ = 0;  // metres per second, eased: what the view widens for
  float kick_ = 0;
  bool kickRising_ = false;
  float reach_ = -1;  // metres from the look point the camera may sit; -1: not limited yet
};

/// Leans a car's visible body with its motion (roll in turns, pitch under gas and brakes). Sits on the
/// body object, a child of the car's root; does nothing once the body has no car above it.
class BodyLean : public Component {
 public:
  float rollPerAcceleration = 0.35f;   ///< degrees per m/s² sideways
  float pitchPerAcceleration = 0.25f;  ///< degrees per m/s² forward or back
  float maxDegrees = 4;

 protected:
  void OnStart() override;
  void OnLateFrame() override;

 private:
  Weak<RigidBody> body_;
  Quat base_{};
  Vec3 lastVelocity_{};
  float roll_ = 0, pitch_ = 0;
  bool primed_ = false;
};

/// Everything a car object is made of. The root's origin lies on the ground under the middle of the car
/// when the suspension is fully out; +z is forward, +x right, +y up.
struct CarBuildSettings {
  std::string name = "Car";
  float mass = 1200;               ///< kilograms
  Vec3 size{1.8f, 0.8f, 4.2f};     ///< collision box: width, height, length, metres
  Vec3 boxCenter{0, 0.75f, 0};     ///< centre of the collision box, car space
  Vec3 centerOfMass{0, 0.45f, 0};  ///< car space; low keeps it on its wheels
  float wheelWidth = 0.25f;        ///< metres (the generated wheel mesh)
  /// Wheel centres, car space, in kWheelNames order (FL, FR, RL, RR), suspension fully out.
  std::array<Vec3, 4> wheelPositions{
      {{-0.8f, 0.34f, 1.35f}, {0.8f, 0.34f, 1.35f}, {-0.8f, 0.34f, -1.3f}, {0.8f, 0.34f, -1.3f}}};
  /// The visible body, on the child "Body" (car space); none: no renderer on the body.
  std::shared_ptr<const Mesh> bodyMesh;
  Material bodyMaterial{};
  /// Each wheel's mesh (axle along x); none: a generated cylinder of wheelRadius and wheelWidth.
  std::shared_ptr<const Mesh> wheelMesh;
  Material wheelMaterial = [] {
    Material m;
    m.color = {0.12f, 0.12f, 0.12f, 1};
    return m;
  }();
  /// Collide with the convex hull of bodyMesh instead of the box.
  bool hullFromBodyMesh = false;
  /// The controller's settings; its wheelRadius also sizes the generated wheel mesh.
  CarControllerSettings controller;
};

/// Builds a car: root `name` (RigidBody, CarController, a BoxCollider or a hull on the root), children
/// "Body" (renderer, BodyLean; the controller's bodyObject) and "Wheel_FL", "Wheel_FR", "Wheel_RL",
/// "Wheel_RR" (renderers). Hooks run once the whole car is built. Bad values (mass or size not above 0)
/// are replaced by the defaults with one error line; a wheel radius or suspension travel not above 0
/// quietly by the defaults.
Object& BuildCarObject(Engine& engine, const CarBuildSettings& settings, Object* parent = nullptr);

/// A closed cylinder along x, centred on the origin (wheels).
std::shared_ptr<Mesh> MakeWheelMesh(float radius, float width, int segments = 16);

}  // namespace engine
