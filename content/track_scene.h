// Turns a track file into its race scene: road with kerbs, walls, ground, themed scenery, sky and sun,
// the waypoints, the start grid and the race loader.
#pragma once

#include <string>
#include <string_view>

#include "content/track_data.h"
#include "content/track_geometry.h"
#include "data/object_names.h"
#include "platform/engine/engine.h"
#include "race/speed_effects.h"

namespace engine {
class Engine;
class Object;
}  // namespace engine

namespace content {

/// Builds the track of a file's text into the current scene. A broken file writes one error line naming
/// the file and the field, and the scene hands over to the first scene of the game's order instead.
/// Returns whether the track was built.
bool BuildTrackScene(engine::Engine& engine, std::string_view fileName, std::string_view text);

/// Builds an already read track into the current scene.
void BuildTrack(engine::Engine& engine, const TrackData& track);

/// Registers "Track0".."Track7" (one per embedded track file, in number order) in the scene order.
void RegisterTrackScenes(engine::Engine& engine);

/// The waypoints a track gets: how many, and the first one's distance along the centreline.
int WaypointCount(const TrackData& track, const TrackPath& path);

/// The camera a scene is drawn through (the deepest enabled one), for props that follow or face it. Looked up
/// again only now and then while there is none: a race's camera may arrive after what watches it.
class DrawingCamera {
 public:
  engine::Camera* Get(engine::Engine& engine);

 private:
  engine::Weak<engine::Camera> camera_;
  uint32_t lookups_ = 0;
};

/// Sits on the track's root and tells the race's effects what lies at a point: loose ground beyond the kerbs,
/// the walls' faces.
class TrackGround : public engine::Component {
 public:
  TrackPath path;
  engine::Color dust{0.7f, 0.62f, 0.5f, 1};

  kalo::GroundAt At(engine::Vec3 point) const;
};

}  // namespace content
