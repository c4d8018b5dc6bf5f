// The game's generated pictures: avatars, track thumbnails and the interface's buttons, badges and icons.
#pragma once

#include <string>
#include <vector>

#include "content/track_data.h"
#include "platform/engine/resources.h"

namespace content {

inline constexpr int kAvatarCount = 20;

/// Avatar emblem number `id` (0..19), 128 x 128.
engine::Picture MakeAvatar(int id);

/// A drawn map of the track's outline with its start line, 256 x 256.
engine::Picture MakeTrackThumbnail(const TrackData& track);

/// Paths of the interface pictures, all registered by RegisterPictures. They are white and grey so that a
/// widget's colour tints them; the start lights and the sound-off cross carry their own colours.
std::vector<std::string> InterfacePicturePaths();
engine::Picture MakeInterfacePicture(const std::string& path);

/// The game's icon for a phone's home screen, size x size: a car on a bend of road. A maskable icon fills the
/// whole square (the phone cuts its own shape) and keeps the drawing inside the middle 80%.
engine::Picture MakeAppIcon(int size, bool maskable);

/// The road's picture, "Track/Road": side by side across it the asphalt, the painted line, the kerb and the
/// shoulder, each a band of u, repeating along the road (v) every kRoadTileMetres. Grey detail for the
/// road's vertex colours to tint: the asphalt band has the mean brightness kRoadAsphaltLevel, the others
/// kRoadBandLevel, and the road's colours are divided by these so that it keeps its shade.
inline constexpr int kRoadPictureWidth = 512, kRoadPictureHeight = 256;
inline constexpr float kRoadTileMetres = 12;
inline constexpr float kRoadAsphaltLevel = 0.3f;
inline constexpr float kRoadBandLevel = 0.88f;
struct RoadBand {
  float u0, u1;  ///< the band's share of the picture's width, a little inside its edges
};
inline constexpr RoadBand kRoadAsphalt{2.0f / 512, 382.0f / 512}, kRoadLine{388.0f / 512, 412.0f / 512},
    kRoadKerb{420.0f / 512, 460.0f / 512}, kRoadShoulder{468.0f / 512, 508.0f / 512};
engine::Picture MakeRoadPicture();

/// The ground's picture, "Track/Ground": grey grass and grain that tiles both ways, for the ground's colour to
/// tint (its mean brightness is kGroundLevel: the ground's colours are divided by it), one repeat every
/// kGroundTileMetres.
inline constexpr int kGroundPictureSize = 256;
inline constexpr float kGroundTileMetres = 9;
inline constexpr float kGroundLevel = 0.8f;
engine::Picture MakeGroundPicture();

/// "Effects/Puff": a soft white round puff of smoke on transparency, 64 x 64.
engine::Picture MakePuffPicture();

/// Registers "Avatars/0".."Avatars/19", "TrackThumbnails/N" for every track file, "Track/Road", "Track/Ground",
/// "Effects/Puff" and the "UI/..." pictures.
void RegisterPictures(engine::Resources& resources);

}  // namespace content
