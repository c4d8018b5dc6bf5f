// A track as its designer writes it: a closed centreline of control points, the look of its world and
// its start grid. Read from the small text files in content/tracks/ (schema in content/tracks/README.md).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/widgets.h"

namespace content {

enum class TrackTheme { City, Desert, Snow, Forest, Coast, Night, Stadium, Canyon };

/// Theme names as written in track files ("city", "desert", ...).
const char* TrackThemeName(TrackTheme theme);

/// One control point of the centreline.
struct TrackPoint {
  float x = 0;        ///< metres
  float z = 0;        ///< metres
  float height = 0;   ///< metres above the ground plane
  float width = 12;   ///< road width, metres, kerbs not included
  float banking = 0;  ///< degrees; positive raises the road's right-hand edge
};

struct TrackData {
  std::string name;
  TrackTheme theme = TrackTheme::City;
  engine::Color skyTop, skyHorizon, ground, fog, ambient, sunColor;
  float fogStart = 150;          ///< metres
  float fogEnd = 600;            ///< metres
  float sunElevation = 45;       ///< degrees above the horizon
  float sunAzimuth = 0;          ///< degrees, clockwise from +Z seen from above
  float scenery = 0.5f;          ///< 0 (bare) .. 1 (dense)
  float wallHeight = 1.2f;       ///< metres
  int startSlots = 12;
  float waypointSpacing = 20;    ///< metres of road between waypoints
  int startPoint = 0;            ///< index of the control point where the start line lies
  std::vector<TrackPoint> points;  ///< in driving order; the last joins the first
};

/// Either a track or one line saying what is wrong, naming the file and the field.
struct TrackParseResult {
  std::optional<TrackData> track;
  std::string error;
  bool ok() const { return track.has_value(); }
};

/// Reads a track file strictly: every field present once, every number finite and in range, at least 11
/// start slots, a centreline that makes a drivable loop. `fileName` is only used in the error.
TrackParseResult ParseTrack(std::string_view fileName, std::string_view text);

/// Smallest start grid a track may have: the largest field of the career is eleven cars.
inline constexpr int kMinStartSlots = 11;

}  // namespace content
