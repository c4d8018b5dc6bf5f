#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "content/content.h"
#include "content/testing/field_race.h"
#include "content/track_files.h"
#include "content/track_scene.h"
#include "data/game_data.h"
#include "data/object_names.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"

namespace {

using engine::Vec3;

float Flat(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The centreline sample nearest to a point, by horizontal distance.
const content::TrackSample& Nearest(const content::TrackPath& path, Vec3 p) {
  const content::TrackSample* best = &path.samples[0];
  for (auto& s : path.samples)
    if (Flat(s.position, p) < Flat(best->position, p)) best = &s;
  return *best;
}

TEST(TrackFiles, EveryEmbeddedFileIsATrackNumberedWithoutGaps) {
  ASSERT_GE(content::TrackCount(), 1);
  EXPECT_EQ(content::EmbeddedTrackFiles().size(), static_cast<size_t>(content::TrackCount()));
  for (const kalo::LevelSpec& level : kalo::LevelCatalog())
    EXPECT_LT(level.trackNumber, content::TrackCount()) << "a level races a track that has no file";
}

TEST(TrackScenes, FollowTheMenuInTheSceneOrder) {
  engine::Engine e;
  content::RegisterGame(e);
  ASSERT_EQ(e.sceneCount(), 1 + content::TrackCount());
  for (int n = 0; n < content::TrackCount(); ++n) EXPECT_EQ(e.SceneNameAt(n + 1), "Track" + std::to_string(n));
}

class EveryTrack : public ::testing::TestWithParam<int> {};

TEST_P(EveryTrack, BuildsWithTheObjectsTheRaceLooksFor) {
  const int n = GetParam();
  const content::EmbeddedTrackFile* file = content::FindTrackFile(n);
  ASSERT_NE(file, nullptr);
  auto parsed = content::ParseTrack(file->name, file->text);
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  const content::TrackData& track = *parsed.track;
  const content::TrackPath path = content::SampleTrack(track);

  // As in the game: the menu scene first (the catalog and the profile live there), then the race.
  auto game = content::testing::MakeGame();
  engine::Engine& e = *game;
  engine::LogCapture log(e.log());
  ASSERT_TRUE(e.LoadScene(kalo::names::TrackSceneName(n)));
  e.Tick(1.0f / 60);
  for (auto& line : log.lines()) EXPECT_NE(line.level, engine::LogLevel::Error) << line.text;
  EXPECT_EQ(e.sceneName(), "Track" + std::to_string(n));

  // Waypoints: named by their index, tagged, each a trigger across the whole road, in driving order.
  engine::Object* container = e.Find(kalo::names::kWaypointsContainer);
  ASSERT_NE(container, nullptr);
  const int count = container->childCount();
  ASSERT_GE(count, 8);
  float previous = -1;
  for (int k = 0; k < count; ++k) {
    engine::Object* w = container->child(k);
    EXPECT_EQ(w->name(), "Waypoint " + std::to_string(k));
    EXPECT_EQ(w->tag(), "waypoint");
    auto* volume = w->GetComponent<engine::TriggerVolume>();
    ASSERT_NE(volume, nullptr) << w->name();
    EXPECT_TRUE(volume->isTrigger);
    const content::TrackSample& s = Nearest(path, w->Position());
    EXPECT_LT(Flat(s.position, w->Position()), 1.0f) << w->name() << " stands on the road";
    EXPECT_GE(volume->size.x, s.width + 2 * content::kKerbWidth) << w->name() << " spans the road";
    EXPECT_GT(engine::Dot(w->Forward(), s.forward), 0.95f) << w->name() << " faces along the road";
    // Distance along the loop from the start line, a little before it counting as 0.
    float along = std::fmod(s.distance - path.startDistance + 2 * path.length + 5, path.length) - 5;
    if (k == 0) {
      EXPECT_NEAR(along, 0, 2.5f) << "waypoint 0 is the start line";
    } else {
      EXPECT_GT(along, previous) << w->name() << " follows the one before";
    }
    previous = along;
  }
  EXPECT_EQ(e.FindAllWithTag(kalo::names::kWaypointTag).size(), static_cast<size_t>(count));

  // The grid: at least 11 slots on the road, behind waypoint 0, looking at it, none on top of another.
  engine::Object* grid = e.Find(kalo::names::kStartPositions);
  ASSERT_NE(grid, nullptr);
  ASSERT_GE(grid->childCount(), 11);
  Vec3 line = e.Find(kalo::names::WaypointName(0))->Position();
  const content::TrackSample& lineSample = Nearest(path, line);
  for (int i = 0; i < grid->childCount(); ++i) {
    Vec3 p = grid->child(i)->Position();
    const content::TrackSample& s = Nearest(path, p);
    float lateral = std::fabs(engine::Dot(p - s.position, s.right));
    EXPECT_LT(lateral, s.width / 2 - 1.5f) << "slot " << i << " lies on the road";
    EXPECT_NEAR(p.y, s.position.y + 0.5f, 0.6f) << "slot " << i << " stands just above the road";
    Vec3 toLine = engine::Normalize(line - p);
    EXPECT_GT(engine::Dot(toLine, s.forward), 0.9f) << "slot " << i << " looks down the road at waypoint 0";
    EXPECT_GT(engine::Dot(grid->child(i)->Forward(), toLine), 0.99f) << "slot " << i << " faces waypoint 0";
    float behind = std::fmod(lineSample.distance - s.distance + path.length, path.length);
    EXPECT_GT(behind, 3.0f) << "slot " << i << " is behind the line";
    EXPECT_LT(behind, 80.0f) << "slot " << i;
    for (int j = 0; j < i; ++j) EXPECT_GT(engine::Distance(p, grid->child(j)->Position()), 4.0f) << i << " and " << j;
  }

  // Collision keeps cars on the road; the rest of the scene is there to see.
  engine::Object* road = e.Find("Road");
  engine::Object* walls = e.Find("Walls");
  ASSERT_TRUE(road && walls);
  EXPECT_NE(road->GetComponent<engine::MeshCollider>(), nullptr);
  auto* barrier = walls->GetComponent<engine::MeshCollider>();
  ASSERT_NE(barrier, nullptr);
  // The track is drawn in cells: every part of it is static and can be left out when out of view.
  float wallTop = -1e9f;
  for (auto* r : walls->GetComponentsInChildren<engine::MeshRenderer>())
    wallTop = std::max(wallTop, r->mesh->boundsMax.y);
  EXPECT_GT(walls->childCount(), 1);
  EXPECT_GT(barrier->mesh->boundsMax.y, wallTop + 2)
      << "what cars hit reaches well above the visible wall, so nobody vaults it";
  // The road is textured: every vertex of every cell has its place in the road's picture, which exists.
  for (auto* r : road->GetComponentsInChildren<engine::MeshRenderer>()) {
    EXPECT_EQ(r->material.texture, "Track/Road");
    ASSERT_TRUE(r->mesh->packed) << r->object().name();
    EXPECT_TRUE(r->mesh->packed->hasUv) << r->object().name();
  }
  EXPECT_NE(e.resources().GetPicture("Track/Road"), nullptr);
  // So is the ground, verges and all.
  for (auto* r : e.Find("Ground")->GetComponentsInChildren<engine::MeshRenderer>()) {
    EXPECT_EQ(r->material.texture, "Track/Ground");
    ASSERT_TRUE(r->mesh->packed);
    EXPECT_TRUE(r->mesh->packed->hasUv);
  }
  // What the race's dust and sparks learn of a point: on the asphalt no dust and the walls at their distance,
  // beyond the kerbs dust, at a wall's face no gap.
  auto* ground = e.Find(kalo::names::kTrack)->GetComponent<content::TrackGround>();
  ASSERT_NE(ground, nullptr);
  for (size_t k = 0; k < path.samples.size(); k += 37) {
    const content::TrackSample& s = path.samples[k];
    if (std::fabs(content::BendRadius(path, static_cast<int>(k))) < 60) continue;  // tight bends blur "across"
    Vec3 right = engine::Normalize(Vec3{s.right.x, 0, s.right.z});
    const float toWall = s.width / 2 + content::kEdgeToWall;
    kalo::GroundAt centre = ground->At(s.position + Vec3{0, 0.3f, 0});
    EXPECT_FALSE(centre.loose) << k;
    EXPECT_NEAR(centre.wallGap, toWall, 0.3f) << k;
    kalo::GroundAt shoulder = ground->At(s.position + right * (s.width / 2 + content::kKerbWidth + 1));
    EXPECT_TRUE(shoulder.loose) << k;
    EXPECT_GT(engine::Dot(shoulder.wallOut, right), 0.9f) << "the nearer wall is the right one";
    kalo::GroundAt atWall = ground->At(s.position - right * toWall);
    EXPECT_NEAR(atWall.wallGap, 0, 0.3f) << k;
    EXPECT_LT(engine::Dot(atWall.wallOut, right), -0.9f) << k;
  }
  for (const char* part : {"Road", "Walls", "Ground", "Scenery"})
    for (auto* r : e.Find(part)->GetComponentsInChildren<engine::MeshRenderer>()) EXPECT_TRUE(r->isStatic) << part;
  EXPECT_NE(e.Find("Ground")->GetComponent<engine::BoxCollider>(), nullptr);
  EXPECT_NE(e.Find("Scenery"), nullptr);
  EXPECT_NE(e.FindComponent<engine::Light>(), nullptr);
  EXPECT_NE(e.Find(kalo::names::kRaceLoader), nullptr);
  // The loader comes last of the track's own objects, after everything the race looks up.
  int loaderAt = e.Find(kalo::names::kRaceLoader)->SiblingIndex();
  for (const char* name : {"Track", "Sun", "Waypoints Container", "StartPositions"})
    EXPECT_LT(e.Find(name)->SiblingIndex(), loaderAt) << name;
  EXPECT_NE(e.Find(kalo::names::kRaceManager), nullptr) << "the loader brought the race in";
  EXPECT_EQ(e.environment().fogEnd, track.fogEnd);
}

INSTANTIATE_TEST_SUITE_P(Tracks, EveryTrack, ::testing::Range(0, content::TrackCount()));

// Triangles the renderers under an object draw.
size_t Triangles(engine::Object& root) {
  size_t n = 0;
  for (auto* r : root.GetComponentsInChildren<engine::MeshRenderer>())
    if (r->mesh) n += (r->mesh->packed ? r->mesh->packed->indices.size() : r->mesh->indices.size()) / 3;
  return n;
}

TEST(TrackScenes, TheLowPresetLeavesOutTheCloudsAndDrawsPlainerCarsAndCrowds) {
  struct Built {
    bool clouds;
    size_t scenery, car;
  };
  auto build = [](int quality) {
    auto game = content::testing::MakeGame();
    engine::Engine& e = *game;
    e.settings().SetInt("Kalo_Quality", quality);
    e.LoadScene("Track0");
    e.Tick(1.0f / 60);
    auto cars = e.FindComponents<engine::CarController>();
    EXPECT_FALSE(cars.empty());
    return Built{e.Find("Clouds") != nullptr, Triangles(*e.Find("Scenery")),
                 cars.empty() ? 0 : Triangles(*cars[0]->object().FindChild(engine::CarController::kBodyName))};
  };
  Built low = build(0), medium = build(1), high = build(2);
  EXPECT_FALSE(low.clouds) << "the low preset's sky is one draw";
  EXPECT_TRUE(medium.clouds);
  EXPECT_TRUE(high.clouds);
  EXPECT_LT(low.scenery, medium.scenery);
  EXPECT_EQ(medium.scenery, high.scenery);
  EXPECT_LT(low.car, medium.car);
}

TEST(TrackScenes, SceneryIsTheSameOnEveryLoad) {
  engine::Engine e;
  content::RegisterGame(e);
  e.LoadScene("Track4");
  auto first = e.Find("Scenery")->GetComponentInChildren<engine::MeshRenderer>()->mesh;
  e.LoadScene("Track4");
  auto second = e.Find("Scenery")->GetComponentInChildren<engine::MeshRenderer>()->mesh;
  ASSERT_TRUE(first->packed && second->packed) << "the track's cells keep only what is drawn";
  EXPECT_GT(first->packed->vertexCount, 0u);
  EXPECT_EQ(first->packed->vertices, second->packed->vertices);
  EXPECT_EQ(first->packed->indices, second->packed->indices);
}

}  // namespace
