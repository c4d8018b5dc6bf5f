// MusicManager: the game's one player of music. It follows the scenes (the menu theme in the menus, a race
// piece chosen by the track in a race), fades from one piece to the next, plays stingers (the finish, then
// the win or the loss) and keeps to the player's music switch. It survives scene loads like SFXManager; the
// sound switch silences it with everything else. The pieces themselves are made by `makePiece`.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/engine.h"

namespace kalo {

class MusicManager : public engine::Component {
 public:
  static engine::Weak<MusicManager> instance;

  /// A fresh stream of the named piece, from its start; null for an unknown name.
  std::function<std::shared_ptr<engine::SoundStream>(const std::string&)> makePiece;
  /// Seconds a stinger lasts (0 for a piece that loops).
  std::function<float(const std::string&)> pieceSeconds;
  /// The piece a track's races play.
  std::function<std::string(int trackNumber)> pieceForTrack;
  std::string menuPiece = "menu";
  std::string finishStinger = "finish", winStinger = "win", loseStinger = "lose";

  float menuVolume = 0.8f;     ///< 0..1
  float raceVolume = 0.85f;    ///< under the engines
  float stingerVolume = 0.9f;  ///< 0..1
  float fadeSeconds = 0.8f;    ///< real time for a piece to fade out, or in

  /// The player's music switch (stored by the settings panel); off fades the music out, on brings back the
  /// scene's piece.
  void SetEnabled(bool on);
  bool enabled() const { return enabled_; }

  /// Plays `name`, fading out what played before. The same piece already playing goes on unless `restart`.
  void PlayPiece(const std::string& name, float volume, bool restart);
  /// The player's car has finished: the race piece gives way to the finish stinger, then the win or the
  /// loss, then the menu theme under the result card.
  void RaceFinished(bool won);
  /// The piece of the scene now loaded (the menu's, or the track's), as after a scene load.
  void PlaySceneMusic();
  /// Fades the music out.
  void Stop();

  /// The piece playing now (or fading in); empty when none.
  const std::string& current() const { return current_; }

 protected:
  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;

 private:
  struct Deck {
    engine::Weak<engine::AudioSource> source;
    float target = 0;  // the volume it glides to; at 0 it stops
  };
  Deck decks_[2];
  int live_ = 0;  // the deck that plays `current_`
  bool enabled_ = true;
  bool started_ = false;
  std::string current_;
  /// Stingers and the piece after them, each starting when the one before has ended.
  std::deque<std::string> queue_;
  float queueWait_ = 0;  // real seconds until the queue's next entry starts

  engine::AudioSource* SourceOf(Deck& d);
  void Start(const std::string& name, float volume);
  void StartNextInQueue();
};

/// The track number of a race scene's name ("Track3": 3); -1 for any other scene.
int TrackOfScene(const std::string& sceneName);

}  // namespace kalo
