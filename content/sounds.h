// The game's synthesised sound clips: button click, nitro burst, engine loop, countdown beeps, crash thud,
// tyre squeal.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/audio.h"
#include "platform/engine/resources.h"

namespace content {

/// Clips are registered under this folder: "Sounds/click", "Sounds/nos", ...
inline const std::string kClipFolder = "Sounds/";

inline constexpr const char* kClickClip = "click";
inline constexpr const char* kNosClip = "nos";
/// A seamless loop at idle; play it looping and raise `pitch` with the car's speed and revs.
inline constexpr const char* kEngineClip = "engine";
inline constexpr const char* kCountdownClip = "countdown";
inline constexpr const char* kCountdownGoClip = "countdown_go";
inline constexpr const char* kThudClip = "thud";
/// Tyres sliding; a seamless loop.
inline constexpr const char* kSquealClip = "squeal";

std::vector<std::string> ClipNames();
engine::SoundClip MakeClip(const std::string& name);
/// Registers every clip under kClipFolder + its name.
void RegisterClips(engine::Resources& resources);

}  // namespace content
