/*
 * Checks the registered game content against the data and rules that rely on it: car templates
 * against the catalog, rival markers, pictures and sound clips. The tests ask an engine for
 * templates and resources by path string, such as "Cars/3", then compare the result with a catalog
 * row or a count. Appearance is tested for distinctness by putting shapes or pixel data into a set
 * and comparing its size with the number of items. Where visibility depends on the situation, the
 * test sets up the scene, ticks the engine once and only then reads the active flags.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "content/cars.h"
#include "content/content.h"
#include "content/pictures.h"
#include "content/sounds.h"
#include "content/track_files.h"
#include "data/car_catalog.h"
#include "data/game_data.h"
#include "data/object_names.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "race/speed_effects.h"

namespace {

// GoogleTest builds a new fixture for each test, so objects created in one test's engine cannot
// affect another. Registration has to come first, since the tests look up templates, pictures and
// clips by path straight away.
class ContentAssets : public ::testing::Test {
 protected:
  void SetUp() override { content::RegisterGame(e); }
  engine::Engine e;
};

TEST_F(ContentAssets, EveryCarTemplateIsNamedByItsIdAndCarriesWhatTheRaceUses) {
  // One entry per distinct pair of body front extent and triangle count; two cars collide only
  // when both numbers match.
  std::set<std::pair<int, int>> shapes;
  for (const kalo::CarSpec& spec : kalo::CarCatalog()) {
    const int id = spec.id;
    engine::Object* car = e.Instantiate("Cars/" + std::to_string(id));
    ASSERT_NE(car, nullptr) << id;
    // The showroom names a model after its template with "(Clone)" removed: that is the id.
    EXPECT_EQ(car->name(), std::to_string(id));
    auto* controller = car->GetComponent<engine::CarController>();
    ASSERT_NE(controller, nullptr);
    engine::Object* body = controller->bodyObject.Get();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->parent(), car);
    ASSERT_NE(body->GetComponent<engine::MeshRenderer>(), nullptr);
    EXPECT_NE(car->GetComponent<engine::RigidBody>(), nullptr);
    EXPECT_NE(car->GetComponent<engine::BoxCollider>(), nullptr);
    for (const char* wheel : engine::CarController::kWheelNames) EXPECT_NE(car->FindChild(wheel), nullptr) << wheel;
    // These wheels hang under the body, apart from the named wheels checked on the car itself, so
    // they go along when the body is taken off the car.
    engine::Object* shown = body->FindChild(kalo::names::kDisplayWheels);
    ASSERT_NE(shown, nullptr) << "the garage's model, the body alone, keeps a set of wheels";
    EXPECT_EQ(shown->childCount(), 4);
    engine::Object* nos = car->FindChild(kalo::names::kNitroFlames);
    ASSERT_NE(nos, nullptr);
    EXPECT_FALSE(nos->activeSelf()) << "nitro flames stay hidden until nitro burns";
    // A flame out of each exhaust, stretched by the push.
    EXPECT_NE(nos->GetComponent<kalo::NitroFlame>(), nullptr);
    auto flames = nos->GetComponentsInChildren<engine::MeshRenderer>();
    ASSERT_GE(flames.size(), 2u);
    for (auto* flame : flames) EXPECT_TRUE(flame->material.additive && flame->material.transparent);
    auto mesh = body->GetComponent<engine::MeshRenderer>()->mesh;
    // Multiplying by 20 and truncating sorts the extent into steps of 0.05: 2.11 and 2.14 both
    // give 42, while 2.16 gives 43. Cars that differ by less than a step may need different
    // triangle counts to pass.
    shapes.insert({static_cast<int>(mesh->boundsMax.z * 20), mesh->triangleCount()});
    EXPECT_LT(mesh->triangleCount(), 1500) << "low-poly";
    e.Destroy(*car);
  }
  EXPECT_EQ(shapes.size(), kalo::CarCatalog().size()) << "every car looks different";
}

TEST_F(ContentAssets, EveryCatalogRowReachesTheGarageAndItsTemplate) {
  // The garage's records, the shop's prices and the templates the race drives all come from one row.
  kalo::GameData data;
  data.AddDefaultCars();
  ASSERT_EQ(data.cars.size(), kalo::CarCatalog().size());
  for (const kalo::CarSpec& spec : kalo::CarCatalog()) {
    SCOPED_TRACE(spec.name);
    kalo::CarRef record = data.GetCarById(spec.id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->carName, spec.name);
    EXPECT_EQ(record->carPrice, spec.price);
    // Compared as whole vectors, so a mismatch prints all four figures of the car at once.
    EXPECT_EQ(std::vector<float>({record->topSpeed, record->nitro, record->handling, record->brakes}),
              std::vector<float>({spec.topSpeed, spec.nitro, spec.handling, spec.brakes}));
    engine::Object* car = e.Instantiate("Cars/" + std::to_string(spec.id));
    ASSERT_NE(car, nullptr);
    // The comparison is exact, with no tolerance: the mass must arrive from the row unchanged, not
    // recomputed with rounding.
    EXPECT_EQ(car->GetComponent<engine::RigidBody>()->mass, spec.massKg);
    const engine::CarControllerSettings& kit = car->GetComponent<engine::CarController>()->settings;
    EXPECT_EQ(kit.drivenWheels, spec.drivenWheels);
    EXPECT_EQ(kit.wheelRadius, spec.look.wheelRadius);
    // The rest length is not compared with a field of the row but with what KitBuildFor derives
    // from it, so the template and that function must agree.
    EXPECT_EQ(kit.suspensionRestLength, kalo::KitBuildFor(spec).controller.suspensionRestLength);
    e.Destroy(*car);
  }
}

TEST_F(ContentAssets, CarsGrowFromTheHatchbackToTheHypercar) {
  // The cheap car sits tall and short; the dearest sits lowest and widest of all.
  const auto& hydra = kalo::CarSpecOf(0).look;
  const auto& supremacy = kalo::CarSpecOf(9).look;
  EXPECT_LT(hydra.length, supremacy.length);
  // The small margin lets another car tie with car 9 but not sit lower: against a clearance of
  // 0.10, 0.10 passes and 0.09 fails.
  for (int id = 0; id < 9; ++id) EXPECT_GT(kalo::CarSpecOf(id).look.clearance, supremacy.clearance - 1e-6f) << id;
  EXPECT_EQ(supremacy.wing, content::Wing::Huge);
}

TEST_F(ContentAssets, OnlyRivalsAreMarkedAndOnlyWhileFarFromTheCamera) {
  engine::Object& camera = e.CreateObject("Camera");
  camera.AddComponent<engine::Camera>();
  engine::Object* blue = e.Instantiate("Misc/BlueTarget");
  engine::Object* red = e.Instantiate("Misc/RedTarget");
  ASSERT_TRUE(blue && red);
  EXPECT_EQ(blue->childCount(), 0);
  EXPECT_EQ(blue->GetComponent<engine::MeshRenderer>(), nullptr) << "the player's car needs no marker";
  engine::Object* arrow = red->FindChild("Arrow");
  ASSERT_NE(arrow, nullptr);
  auto* r = arrow->GetComponent<engine::MeshRenderer>();
  ASSERT_TRUE(r && r->mesh);
  // Only the first vertex is sampled, as a sign that the arrow is more red than blue.
  EXPECT_GT(r->mesh->colors[0].r, r->mesh->colors[0].b);
  EXPECT_EQ(red->localPosition, engine::Vec3{}) << "rides at the car's origin";
  red->localPosition = {0, 0, 12};
  e.Tick(1.0f / 60);
  EXPECT_FALSE(arrow->activeSelf()) << "near: the car speaks for itself";
  red->localPosition = {0, 0, 80};
  e.Tick(1.0f / 60);
  EXPECT_TRUE(arrow->activeSelf()) << "far: the marker helps to find it";
  // About 20.2 units from the origin (the root of 9 + 400). Coming after the far case, this also
  // proves that a marker already shown is hidden again.
  red->localPosition = {3, 0, 20};
  e.Tick(1.0f / 60);
  EXPECT_FALSE(arrow->activeSelf());
}

TEST_F(ContentAssets, PicturesAreRegisteredByPathAndDistinct) {
  // Holds whole pixel buffers, so two avatars with identical pixels would collapse into one entry
  // and make the count fall short.
  std::set<std::vector<uint8_t>> avatars;
  const int avatarCount = static_cast<int>(kalo::AvatarPrices().size());
  for (int id = 0; id < avatarCount; ++id) {
    auto pic = e.resources().GetPicture("Avatars/" + std::to_string(id));
    ASSERT_NE(pic, nullptr) << id;
    EXPECT_EQ(pic->rgba.size(), static_cast<size_t>(pic->width * pic->height * 4));
    avatars.insert(pic->rgba);
  }
  EXPECT_EQ(avatars.size(), kalo::AvatarPrices().size());
  std::set<std::vector<uint8_t>> thumbs;
  for (int n = 0; n < content::TrackCount(); ++n) {
    auto pic = e.resources().GetPicture("TrackThumbnails/" + std::to_string(n));
    ASSERT_NE(pic, nullptr) << n;
    thumbs.insert(pic->rgba);
  }
  EXPECT_EQ(thumbs.size(), static_cast<size_t>(content::TrackCount()));
  // Ids run from 0 to avatarCount - 1, so the first id past the end must give null, not some
  // substitute picture.
  EXPECT_EQ(e.resources().GetPicture("Avatars/" + std::to_string(avatarCount)), nullptr);
  for (const char* path :
       {"UI/Button", "UI/Lock", "UI/BarBack", "UI/BarFill", "UI/Coin", "UI/SoundOn", "UI/SoundOff", "UI/Nitro"}) {
    auto pic = e.resources().GetPicture(path);
    ASSERT_NE(pic, nullptr) << path;
    int opaque = 0;
    // Starts at byte 3 and steps by 4 to read only the alpha of each RGBA pixel; more than 50
    // pixels must be over half opaque.
    for (size_t i = 3; i < pic->rgba.size(); i += 4) opaque += pic->rgba[i] > 128;
    EXPECT_GT(opaque, 50) << path << " draws something";
  }
}

TEST_F(ContentAssets, ClipsAreAudibleAndTheEngineLoopIsSeamless) {
  for (const std::string& name : content::ClipNames()) {
    auto clip = e.resources().GetClip("Sounds/" + name);
    ASSERT_NE(clip, nullptr) << name;
    ASSERT_GT(clip->samples.size(), 100u) << name;
    float peak = 0;
    for (float s : clip->samples) {
      // Has to precede the peak: std::max keeps its first argument when the second is NaN, so a
      // NaN sample would otherwise go unnoticed.
      ASSERT_TRUE(std::isfinite(s)) << name;
      peak = std::max(peak, std::fabs(s));
    }
    EXPECT_GT(peak, 0.3f) << name;
    EXPECT_LE(peak, 1.0f) << name;
  }
  auto loop = e.resources().GetClip("Sounds/engine");
  // The jump from the last sample back to the first is no bigger than an ordinary step.
  float biggestStep = 0;
  for (size_t i = 1; i < loop->samples.size(); ++i)
    biggestStep = std::max(biggestStep, std::fabs(loop->samples[i] - loop->samples[i - 1]));
  // With a biggest step of 0.08, ending on 0.05 and restarting at -0.02 passes (a jump of 0.07);
  // restarting at -0.05 fails (0.10).
  EXPECT_LE(std::fabs(loop->samples.front() - loop->samples.back()), biggestStep);
}

}  // namespace

namespace {

TEST(CarTemplates, TheBodyAloneShowsItsOwnWheelsAndOnTheCarHidesThem) {
  engine::Engine e;
  content::RegisterGame(e);
  // Stays whole as the counterpart: both come from the same template, so any difference in their
  // wheels comes from what is done to the other one.
  engine::Object* raced = e.Instantiate("Cars/3");
  engine::Object* shown = e.Instantiate("Cars/3");
  // What the garage does with a car: the body moves out from under it, the rest goes.
  engine::Object* body = shown->GetComponent<engine::CarController>()->bodyObject.Get();
  engine::Object& stand = e.CreateObject("carsParent");
  // Must happen before the car is destroyed, or the body would go with its parent.
  body->SetParent(&stand);
  e.Destroy(*shown);
  // Both flags are read after this tick, which gives the wheels a frame to react to the body's new
  // parent.
  e.Tick(1.0f / 60);
  EXPECT_TRUE(body->FindChild(kalo::names::kDisplayWheels)->activeSelf());
  EXPECT_FALSE(
      raced->GetComponent<engine::CarController>()->bodyObject->FindChild(kalo::names::kDisplayWheels)->activeSelf());
}

}  // namespace
