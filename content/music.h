// The game's music, written as notes and played by a small synthesiser as it sounds: a menu theme, three
// race pieces (one per track, in turn) and the finish, win and lose stingers. Pieces are streams, so a long
// one costs no start-up time and no memory for its samples; a looping piece comes back to its first bar
// with the tails of its last one still sounding, so the seam cannot click.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/audio.h"

namespace content {

inline constexpr const char* kMenuTheme = "menu";
inline constexpr const char* kFinishStinger = "finish";
inline constexpr const char* kWinStinger = "win";
inline constexpr const char* kLoseStinger = "lose";
inline constexpr int kRacePieceCount = 3;
inline constexpr int kMusicRate = 22050;

/// "race0", "race1", ...: the piece a track's races play.
std::string RacePieceForTrack(int trackNumber);
/// Every piece and stinger by name.
std::vector<std::string> MusicNames();

struct MusicInfo {
  bool known = false;
  bool loops = false;
  float beatsPerMinute = 0;
  int bars = 0;
  /// Samples at kMusicRate of one time through (a stinger: to the end of its last tail).
  int lengthSamples = 0;
};
MusicInfo DescribeMusic(const std::string& name);

/// A stream that plays the piece from its start: looping pieces go on for ever, stingers end. Null for a name
/// that is no piece.
std::shared_ptr<engine::SoundStream> MakeMusic(const std::string& name);

/// The first `seconds` of a piece as a clip (a stinger ends sooner): for tools and tests.
engine::SoundClip RenderMusic(const std::string& name, float seconds);

}  // namespace content
