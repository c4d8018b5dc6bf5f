// Themed scenery around a track: props placed clear of the road, merged into a few static meshes.
#pragma once

#include "content/mesh_builder.h"
#include "content/track_data.h"
#include "content/track_geometry.h"

namespace content {

struct SceneryOut {
  MeshBuilder& lit;   ///< vertex-coloured, lit props
  MeshBuilder& glow;  ///< lamps, lit windows, neon: drawn unlit
  MeshBuilder water;  ///< the sea of coastal tracks, drawn see-through
  /// Lit props too small or too far from the road to shade it (fences, boards, spectators): drawn with the
  /// others, but not worth their shadows' baking.
  MeshBuilder small;
  /// Full detail; off (the low preset), spectators are plainer and fewer, fences have one rail.
  bool detailed = true;
};

/// Fills the meshes with the track's scenery. The same track always gets the same scenery.
void BuildScenery(const TrackData& track, const TrackPath& path, float groundY, SceneryOut& out);

}  // namespace content
