// Static shadows baked when a track is built: for each vertex of the receiving meshes, whether the sun
// reaches it past the casting meshes. The cheaper quality presets draw these instead of drawing the
// track into the shadow map every frame.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene3d.h"

namespace content {

/// Fills each receiver's bakedSun (1 where the sun reaches the vertex, 0 where a caster's triangle stands
/// between them). `towardsSun` points from the ground to the sun; a sun at or below the horizon bakes
/// nothing. Receivers may be casters too (a wall shades the road and itself).
void BakeSunlight(const std::vector<engine::Mesh*>& receivers, const std::vector<const engine::Mesh*>& casters,
                  engine::Vec3 towardsSun);

/// Wraps each of these templates so that its root and its "Body" get a BlobShadow: the shadow that the
/// cheaper quality presets draw under a car instead of its shadow from the sun. Paths with no template are
/// passed over.
void GiveBlobShadows(engine::Resources& resources, const std::vector<std::string>& templatePaths);

}  // namespace content
