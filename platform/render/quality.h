// Quality presets of the renderer: how many pixels the 3D scene gets, how its shadows are made and which
// program shades matte surfaces. Low and medium are for cheap phones and must still look like the game.
#pragma once

#include <optional>
#include <string_view>

#include "platform/render/renderer.h"

namespace engine {

enum class Quality { Low = 0, Medium = 1, High = 2 };

/// "low", "medium", "high".
const char* QualityName(Quality quality);
/// The preset named so (exact, lower case), if any.
std::optional<Quality> QualityFromName(std::string_view name);
/// The preset stored as 0, 1 or 2, if the number is one of those.
std::optional<Quality> QualityFromNumber(long long number);

/// The settings with the preset's choices applied; what a preset does not decide (fonts, shadow reach) is kept.
RendererSettings WithQuality(RendererSettings settings, Quality quality);

/// The preset that suits a device whose frames took this long on the medium preset (median of a short
/// measurement, milliseconds, rasterising included).
Quality QualityForFrameTime(double mediumFrameMs);

}  // namespace engine
