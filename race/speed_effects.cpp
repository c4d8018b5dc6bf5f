/*
 * Turns the motion of the cars into short-lived visuals: dark strips on the road, puffs of smoke
 * and dust, sparks, and flames behind the exhausts. Each frame the car state goes through the
 * small rate functions, which decide what is laid or emitted; the results land in a ring of mark
 * segments and a fixed pool of puffs, and two meshes are rebuilt from those. OnStart must run
 * first, since it sizes the pool and creates the two renderers. Fractions of a puff are carried
 * from frame to frame per car, so the rates hold at any frame rate. The nitro flames share nothing
 * with this but the number helper.
 */
#include "race/speed_effects.h"

#include <algorithm>
#include <cmath>

#include "data/object_names.h"
#include "data/player_settings.h"

namespace kalo {

using engine::Vec3;

namespace {
// NaN and infinity become 0, so one bad physics value reads as "no motion" instead of spreading
// into rates, positions and meshes.
float Finite(float v) { return std::isfinite(v) ? v : 0; }
constexpr float kMarkLift = 0.02f;  // metres above the road, clear of its depth
}  // namespace

float TyreSlide(float sideways, float forward, float brake, bool grounded) {
  if (!grounded) return 0;
  // Sideways 5.5 m/s gives (5.5 - 2.5) / 6 = 0.5, enough to mark and to smoke.
  float slide = engine::Clamp((std::fabs(Finite(sideways)) - 2.5f) / 6, 0, 1);
  // Stamping on the brakes at speed marks the road, but smokes only when the car slides too.
  if (Finite(brake) >= 0.9f && std::fabs(Finite(forward)) > 15) slide = std::max(slide, kMarkSlide + 0.1f);
  // Hard braking alone gives 0.3, between the mark threshold of 0.2 and the smoke threshold of
  // 0.4; a stronger sideways slide keeps its own value.
  return slide;
}

float SmokeRate(float slide) {
  if (!Smokes(slide)) return 0;
  // Starts at 4 on the threshold rather than at 0: a slide of 0.7 gives 4 + 10 * 0.3 / 0.6 = 9.
  return 4 + 10 * (std::min(slide, 1.0f) - kSmokeSlide) / (1 - kSmokeSlide);
}

float DustRate(float speed) {
  speed = std::fabs(Finite(speed));
  if (speed < 4) return 0;
  // At 14.5 m/s this is 2 + 6 * 0.5 = 5 puffs a second.
  return 2 + 6 * std::min((speed - 4) / 21, 1.0f);
}

bool Scrapes(float wallGap, float speed) {
  // A negative gap, with the side already inside the wall's face, counts as scraping too.
  return std::isfinite(wallGap) && wallGap < 0.12f && std::fabs(Finite(speed)) > 5;
}

TyreEffectsBudget TyreEffectsBudgetFor(int32_t quality) {
  switch (quality) {
    case 0:
      return {160, 10};
    case 1:
      return {400, 28};
    default:
      return {600, 40};
  }
}

// ---- tyre effects ----

int TyreEffects::puffCount() const {
  return static_cast<int>(std::count_if(puffs_.begin(), puffs_.end(), [](const Puff& p) { return p.alive; }));
}

const engine::Mesh* TyreEffects::markMesh() const {
  engine::MeshRenderer* r = markRenderer_.Get();
  // The object's active flag decides, not the mesh pointer. Don't keep the returned pointer past
  // the next rebuild, which replaces the mesh.
  return r && r->object().activeSelf() ? r->mesh.get() : nullptr;
}

const engine::Mesh* TyreEffects::smokeMesh() const {
  engine::MeshRenderer* r = smokeRenderer_.Get();
  // When the last puff dies only the object is switched off; its old mesh stays on the renderer,
  // so the flag has to be checked.
  return r && r->object().activeSelf() ? r->mesh.get() : nullptr;
}

void TyreEffects::OnStart() {
  // The budget must be settled before the pool is sized below; a later change of smokePuffs has no
  // effect on it.
  if (budgetByQuality) budget = TyreEffectsBudgetFor(PlayerSettings::Load(engine()).quality);
  auto make = [&](const char* name, engine::Material m) -> engine::MeshRenderer& {
    // At the scene's root: the meshes hold world positions, whatever this object's place.
    engine::Object& o = engine().CreateObject(name);
    auto& r = o.AddComponent<engine::MeshRenderer>();
    r.material = m;
    r.castShadows = false;
    r.receiveShadows = false;
    o.SetActive(false);
    return r;
  };
  engine::Material marks;
  marks.unlit = true;
  marks.transparent = true;
  markRenderer_ = &make("Skid Marks", marks);
  engine::Material smoke;
  smoke.unlit = true;
  smoke.transparent = true;
  smoke.doubleSided = true;
  smoke.texture = "Effects/Puff";
  smokeRenderer_ = &make("Tyre Smoke", smoke);
  // A negative budget is raised to 0 first, because cast to size_t it would ask for a huge pool.
  puffs_.assign(static_cast<size_t>(std::max(budget.smokePuffs, 0)), Puff{});
  marks_.reserve(static_cast<size_t>(std::max(budget.markSegments, 0)));
}

void TyreEffects::Watch() {
  std::vector<engine::CarController*> cars = engine().FindComponents<engine::CarController>();
  if (cars.size() == watched_.size()) return;
  std::vector<Watched> now;
  for (engine::CarController* c : cars) {
    auto same =
        std::find_if(watched_.begin(), watched_.end(), [c](const Watched& w) { return w.controller.Get() == c; });
    if (same != watched_.end()) {
      // A car already watched keeps its entry, so its mark goes on unbroken and its pending puffs
      // are not lost.
      now.push_back(*same);
      continue;
    }
    Watched w;
    w.controller = c;
    for (int i = 0; i < 4; ++i) w.wheels[i] = c->object().FindChild(engine::CarController::kWheelNames[i]);
    now.push_back(w);
  }
  watched_ = std::move(now);
}

float TyreEffects::Jitter() {
  // Unsigned overflow wraps by definition, which the generator relies on. The lowest bits, the
  // least random ones, are dropped; the result runs from -0.5 to 0.5.
  seed_ = seed_ * 1664525u + 1013904223u;
  return ((seed_ >> 8) & 0xFFFF) / 65535.0f - 0.5f;
}

void TyreEffects::Lay(Watched& w, int wheel, Vec3 point, Vec3 up, float slide) {
  // Also guards the ring below: with a budget of 0 it would index an empty vector and take a
  // remainder by 0.
  if (budget.markSegments <= 0) return;
  if (!w.laying[wheel]) {
    w.laying[wheel] = true;
    w.lastPoint[wheel] = point;
    // Equal left and right edges mean "no segment laid yet"; the joined test below reads them that
    // way.
    w.lastLeft[wheel] = w.lastRight[wheel] = point;
    return;
  }
  Vec3 along = point - w.lastPoint[wheel];
  float length = engine::Length(along);
  // lastPoint stays put, so short steps add up: at 0.5 m a frame and 0.9 m spacing, every second
  // frame lays a segment of 1 m.
  if (length < markSpacing) return;
  // A jump (a car put back on the road) starts a new mark rather than drawing one across.
  if (length > 4 * markSpacing + 2) {
    // With the default spacing the limit is 5.6 m. Collapsing the edges makes the next segment
    // start square instead of joining the old one.
    w.lastPoint[wheel] = w.lastLeft[wheel] = w.lastRight[wheel] = point;
    return;
  }
  Vec3 across = engine::Normalize(engine::Cross(up, along)) * (markWidth / 2);
  Vec3 left = point - across, right = point + across;
  const bool joined = engine::Distance(w.lastLeft[wheel], w.lastRight[wheel]) > 1e-4f;
  Vec3 backLeft = joined ? w.lastLeft[wheel] : w.lastPoint[wheel] - across;
  Vec3 backRight = joined ? w.lastRight[wheel] : w.lastPoint[wheel] + across;
  // The corners go round the quad in order, as BuildMarkMesh's two triangles expect. Opacity runs
  // from 0.37 at the weakest marking slide to 0.65 at a full one.
  Segment s{{backRight, backLeft, left, right}, 0.3f + 0.35f * std::min(slide, 1.0f)};
  if (marks_.size() < static_cast<size_t>(budget.markSegments)) {
    marks_.push_back(s);
  } else {
    // Once the ring is full, nextMark_ is the oldest segment: with a budget of 400, the 401st
    // overwrites index 0.
    marks_[nextMark_] = s;
    nextMark_ = (nextMark_ + 1) % marks_.size();
  }
  marksChanged_ = true;
  w.lastPoint[wheel] = point;
  // The next segment begins on these exact edges, so a curved mark shows no gaps.
  w.lastLeft[wheel] = left;
  w.lastRight[wheel] = right;
}

// Needs a non-empty pool; EmitPuff and OnFrame check that before any call gets here.
TyreEffects::Puff& TyreEffects::FreePuff() {
  // A free puff, or else the one nearest its end.
  Puff* slot = &puffs_[0];
  for (Puff& p : puffs_) {
    if (!p.alive) {
      slot = &p;
      break;
    }
    // Compares the share of life spent, not the age: a spark 0.11 s into 0.22 s gives way before
    // dust 0.3 s into 1.2 s.
    if (p.age / p.life > slot->age / slot->life) slot = &p;
  }
  *slot = Puff{};
  slot->alive = true;
  return *slot;
}

void TyreEffects::EmitPuff(Vec3 at, Vec3 carVelocity) {
  if (puffs_.empty()) return;
  Puff& p = FreePuff();
  p.life = puffLife;
  p.startSize = puffStartSize;
  p.endSize = puffEndSize;
  p.color = {0.92f, 0.92f, 0.94f, 0.65f};
  p.position = at + Vec3{Jitter() * 0.3f, 0.15f, Jitter() * 0.3f};
  // Only a quarter of the car's speed is passed on, so the smoke falls behind the car.
  p.velocity = carVelocity * 0.25f + Vec3{Jitter() * 1.2f, 0.9f + Jitter() * 0.4f, Jitter() * 1.2f};
}

// The caller makes sure that `ground` is set, the controller is alive and the pool is not empty.
void TyreEffects::DustAndSparks(Watched& w, const std::array<Vec3, 4>& contacts, Vec3 velocity, float dt) {
  engine::CarController* c = w.controller.Get();
  const float speed = engine::Length(velocity);
  bool loose[4] = {};
  int looseCount = 0;
  GroundAt scrape;
  Vec3 scrapeAt{};
  for (int i = 0; i < 4; ++i) {
    GroundAt g = ground(contacts[i]);
    if (g.loose && c->wheelGrounded(i)) {
      loose[i] = true;
      ++looseCount;
      // The last loose wheel's colour is used for all of this car's dust in the frame.
      scrape.dust = g.dust;
    }
    if (g.wallGap < scrape.wallGap) {
      scrape.wallGap = g.wallGap;
      scrape.wallOut = g.wallOut;
      scrapeAt = contacts[i];
    }
  }
  // Dust: a puff of the ground's colour from a wheel on loose ground, drifting up behind it.
  w.dustDue = looseCount > 0 ? w.dustDue + DustRate(speed) * std::min(looseCount, 2) * dt : 0;
  // dustDue reaches 1 only with a loose wheel present, as it is zeroed otherwise; without that the
  // `continue` could loop forever.
  for (int i = 0; w.dustDue >= 1; i = (i + 1) % 4) {
    if (!loose[i]) continue;
    w.dustDue -= 1;
    Puff& p = FreePuff();
    p.life = 1.2f;
    p.startSize = 0.6f;
    p.endSize = 2.2f;
    p.color = {scrape.dust.r, scrape.dust.g, scrape.dust.b, 0.55f};
    p.position = contacts[i] + Vec3{Jitter() * 0.4f, 0.2f, Jitter() * 0.4f};
    p.velocity = velocity * 0.15f + Vec3{Jitter() * 1.5f, 0.6f + Jitter() * 0.4f, Jitter() * 1.5f};
  }
  // Sparks: the wheels' contacts stand inside the body's sides by about a wheel's width.
  const float sideGap = scrape.wallGap - c->settings.wheelRadius * 0.5f;
  // With a wheel radius of 0.3 m, a contact 0.25 m from the wall leaves a side gap of 0.1 m, under
  // the 0.12 m limit. At 60 frames a second each frame adds 0.67 of a spark.
  w.sparkDue = Scrapes(sideGap, speed) ? w.sparkDue + kSparkRate * dt : 0;
  while (w.sparkDue >= 1) {
    w.sparkDue -= 1;
    Puff& p = FreePuff();
    p.life = 0.22f + 0.1f * Jitter();
    p.startSize = 0.11f;
    p.endSize = 0.06f;
    p.color = {1.0f, 0.78f + 0.2f * Jitter(), 0.35f, 1};
    p.streak = true;
    // wallOut times wallGap moves the start from the wheel's contact to the wall's face.
    p.position = scrapeAt + scrape.wallOut * scrape.wallGap + Vec3{0, 0.25f + 0.3f * Jitter(), 0};
    p.velocity = velocity * 0.7f - scrape.wallOut * (2 + 2 * Jitter()) +
                 Vec3{Jitter() * 2.5f, 1.5f + 2 * Jitter(), Jitter() * 2.5f};
  }
}

void TyreEffects::StepPuffs(float dt) {
  // The exponential makes the slowing independent of frame rate: two half steps multiply to the
  // same factor as one whole step.
  const float drag = std::exp(-2.5f * dt);
  for (Puff& p : puffs_) {
    if (!p.alive) continue;
    p.age += dt;
    if (p.age >= p.life) {
      p.alive = false;
      continue;
    }
    p.position += p.velocity * dt;
    // Smoke and dust drift and rise; sparks fall.
    p.velocity = p.streak ? p.velocity + Vec3{0, -9.8f * dt, 0} : p.velocity * drag + Vec3{0, 0.6f * dt, 0};
  }
}

void TyreEffects::OnFrame() {
  if (!engine().drawsFrames()) return;  // nobody looks
  const float dt = engine().clock().gameDelta;
  // Real time, so the search for cars goes on while game time stands still.
  rewatchClock_ -= engine().clock().realDelta;
  if (rewatchClock_ <= 0) {
    Watch();
    rewatchClock_ = 1;
  }
  if (!camera_)
    if (engine::Object* cam = engine().Find(names::kVehicleCamera)) camera_ = cam;

  if (dt > 0) {
    for (Watched& w : watched_) {
      engine::CarController* c = w.controller.Get();
      if (!c) continue;
      engine::Object& car = c->object();
      auto* body = car.GetComponent<engine::RigidBody>();
      Vec3 velocity = body ? body->velocity() : Vec3{};
      const Vec3 up = car.Up();
      const float sideways = engine::Dot(velocity, car.Right());
      const float forward = c->forwardSpeed();
      // Sideways 0 and grounded true leave braking as the only possible cause; each wheel's own
      // grounding is tested below.
      const bool braking = LaysMarks(TyreSlide(0, forward, c->brake, true));
      std::array<Vec3, 4> contact{};
      int sliding = 0;
      for (int i = 0; i < 4; ++i) {
        engine::Object* wheel = w.wheels[i].Get();
        // Rear tyres mark a slide; all four mark hard braking.
        const bool rear = i >= 2;
        float slide = wheel && (rear || braking) ? TyreSlide(sideways, forward, c->brake, c->wheelGrounded(i)) : 0;
        if (!LaysMarks(slide)) {
          // Ends the strip, so the next slide starts afresh instead of being joined to this one.
          w.laying[i] = false;
          continue;
        }
        contact[i] = wheel->Position() - up * (c->settings.wheelRadius - kMarkLift);
        Lay(w, i, contact[i], up, slide);
        // Packs the smoking wheels to the front: wheels 2 and 3 move to slots 0 and 1. `sliding`
        // never exceeds i, so no contact still needed is overwritten.
        if (Smokes(slide)) contact[sliding++] = contact[i];
      }
      const float slide = TyreSlide(sideways, forward, c->brake, c->groundedWheels() >= 2);
      if (sliding > 0) {
        w.smokeDue += SmokeRate(slide) * dt;
        while (w.smokeDue >= 1) {
          w.smokeDue -= 1;
          // The running counter takes the smoking wheels in turn. The rate is per car, so more
          // smoking wheels share the same number of puffs.
          EmitPuff(contact[w.nextWheel++ % static_cast<uint32_t>(sliding)], velocity);
        }
      } else {
        w.smokeDue = 0;
      }
      if (ground && !puffs_.empty() &&
          (!camera_ || engine::Distance(camera_->Position(), car.Position()) < effectsReach)) {
        // A fresh array, because `contact` was packed above and lacks the wheels that don't slide.
        std::array<Vec3, 4> wheels{};
        for (int i = 0; i < 4; ++i)
          if (engine::Object* wheel = w.wheels[i].Get())
            wheels[i] = wheel->Position() - up * (c->settings.wheelRadius - kMarkLift);
        DustAndSparks(w, wheels, velocity, dt);
      }
    }
    StepPuffs(dt);
  }
  // The marks change a little at a time: rebuilt (and so uploaded again) at most ten times a second.
  markRebuildClock_ -= engine().clock().realDelta;
  // The flag stays set until the clock allows a rebuild, so the last segments of a slide still get
  // drawn.
  if (marksChanged_ && markRebuildClock_ <= 0) {
    BuildMarkMesh();
    markRebuildClock_ = 0.1f;
  }
  // Runs even while game time is stopped, because the quads face the camera and it may still move.
  BuildSmokeMesh();
}

void TyreEffects::BuildMarkMesh() {
  marksChanged_ = false;
  engine::MeshRenderer* r = markRenderer_.Get();
  if (!r) return;
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->positions.reserve(marks_.size() * 4);
  for (const Segment& s : marks_) {
    auto base = static_cast<uint32_t>(mesh->positions.size());
    for (const Vec3& p : s.corners) {
      mesh->positions.push_back(p);
      mesh->normals.push_back({0, 1, 0});
      mesh->colors.push_back({0.05f, 0.05f, 0.05f, s.alpha});
    }
    mesh->indices.insert(mesh->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  mesh->ComputeBounds();
  r->mesh = std::move(mesh);
  r->object().SetActive(!marks_.empty());
}

void TyreEffects::BuildSmokeMesh() {
  engine::MeshRenderer* r = smokeRenderer_.Get();
  if (!r) return;
  const int alive = puffCount();
  if (alive == 0) {
    if (r->object().activeSelf()) r->object().SetActive(false);
    return;
  }
  Vec3 eye{}, right{1, 0, 0}, up{0, 1, 0};
  if (engine::Object* cam = camera_.Get()) {
    eye = cam->Position();
    right = cam->Right();
    up = cam->Up();
  }
  // Back to front, so that nearer puffs cover further ones within the one draw.
  std::vector<const Puff*> order;
  order.reserve(static_cast<size_t>(alive));
  for (const Puff& p : puffs_)
    if (p.alive) order.push_back(&p);
  std::sort(order.begin(), order.end(), [&](const Puff* a, const Puff* b) {
    return engine::Distance(a->position, eye) > engine::Distance(b->position, eye);
  });
  auto mesh = std::make_shared<engine::Mesh>();
  for (const Puff* p : order) {
    const float t = p->age / p->life;
    // The square root makes puffs swell early: smoke a quarter through its life has done half its
    // growth, 0.5 to 1.05 m across.
    const float half = (p->startSize + (p->endSize - p->startSize) * std::sqrt(t)) / 2;
    engine::Color color = p->color;
    // Halfway through life a spark keeps 0.75 of its opacity and smoke 0.5. Smoke also fades in
    // over its first 0.08 s, so it doesn't pop into view.
    color.a *= p->streak ? 1 - t * t : std::min(1.0f, p->age / 0.08f) * (1 - t);
    auto base = static_cast<uint32_t>(mesh->positions.size());
    Vec3 corners[4] = {p->position - right * half - up * half, p->position + right * half - up * half,
                       p->position + right * half + up * half, p->position - right * half + up * half};
    if (p->streak) {
      // A spark: a short bright streak behind it along its motion, as wide as the spark across the view.
      Vec3 tail = p->position - p->velocity * 0.05f;
      // Perpendicular to both the motion and the line of sight, so the streak turns its full width
      // to the camera.
      Vec3 across = engine::Cross(p->velocity, eye - p->position);
      float length = engine::Length(across);
      // A spark at rest or flying straight along the line of sight gives a zero cross product; the
      // camera's right then stands in, avoiding a division by 0.
      across = length > 1e-5f ? across * (half / length) : right * half;
      corners[0] = tail - across;
      corners[1] = tail + across;
      corners[2] = p->position + across;
      corners[3] = p->position - across;
    }
    const engine::Vec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
      mesh->positions.push_back(corners[k]);
      mesh->normals.push_back({0, 1, 0});
      mesh->colors.push_back(color);
      mesh->uvs.push_back(uvs[k]);
    }
    mesh->indices.insert(mesh->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  mesh->ComputeBounds();
  r->mesh = std::move(mesh);
  if (!r->object().activeSelf()) r->object().SetActive(true);
}

// ---- nitro ----

float NitroFlameLength(float push) {
  push = std::max(Finite(push), 0.0f);
  // A push of 50 gives 1.1; from 100 upwards the length stays at 1.6.
  return std::min(0.6f + push / 100, 1.6f);
}

void NitroFlame::OnEnable() {
  // Restarts the ramp each time the object is shown, so every burst grows from nothing.
  lit_ = 0;
  clock_ = 0;
}

void NitroFlame::OnFrame() {
  const float dt = engine().clock().realDelta;
  clock_ += dt;
  // A ramp of 0 or less lights the flames at once and avoids the division.
  lit_ = rampSeconds > 0 ? std::min(1.0f, lit_ + dt / rampSeconds) : 1;
  const float length = NitroFlameLength(push) * lit_;
  for (int i = 0; i < object().childCount(); ++i) {
    engine::Object* flame = object().child(i);
    // Each flame flickers on its own beat.
    const float flicker = 1 + 0.12f * std::sin(clock_ * 41 + i * 2.1f) + 0.08f * std::sin(clock_ * 67 + i * 1.3f);
    const float width = 0.8f + 0.2f * lit_;
    // The floor of 0.01 keeps the scale from reaching zero while lit_ is still 0.
    flame->localScale = {width, width, std::max(length * flicker, 0.01f)};
  }
}

}  // namespace kalo
