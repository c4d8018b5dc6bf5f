// The race contents every track scene brings in through its RaceLoader: the race manager, the race display
// laid out for the screen's shape (landscape or upright, with a wider view upright) and the chase camera.
#pragma once

namespace engine {
class Engine;
class Object;
}  // namespace engine

namespace content {

inline constexpr const char* kRaceTemplatePath = "Misc/Race";

/// Registers "Misc/Race".
void RegisterRaceTemplate(engine::Engine& engine);
/// Builds the race contents into the current scene and returns their root.
engine::Object& BuildRaceContents(engine::Engine& engine);

}  // namespace content
