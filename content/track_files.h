// The track files, compiled into the game from content/tracks/*.txt.
#pragma once

#include <span>
#include <string_view>

namespace content {

struct EmbeddedTrackFile {
  std::string_view name;  ///< file name, "track0.txt"
  std::string_view text;
};

/// Every track file, sorted by name.
std::span<const EmbeddedTrackFile> EmbeddedTrackFiles();

/// The file of a track number ("track3.txt" for 3), or null.
const EmbeddedTrackFile* FindTrackFile(int trackNumber);

/// How many tracks the game has: track0.txt, track1.txt ... up to the first number with no file.
inline int TrackCount() {
  int n = 0;
  while (FindTrackFile(n)) ++n;
  return n;
}

}  // namespace content
