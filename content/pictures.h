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

/// Registers "Avatars/0".."Avatars/19", "TrackThumbnails/N" for every track file and the "UI/..." pictures.
void RegisterPictures(engine::Resources& resources);

}  // namespace content
