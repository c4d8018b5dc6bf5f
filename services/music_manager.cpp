/*
 * Plays music on two decks, so that one piece can fade out while the next begins. Start() swaps
 * the decks and sets their target volumes, and OnFrame() moves the volumes towards those targets
 * and frees a deck that has faded to silence. Scene loads, the music switch and a finished race
 * all end up in Start() or Stop(). A finished race also fills a queue, which OnFrame() counts down
 * in real time.
 */
#include "services/music_manager.h"

#include <algorithm>
#include <cctype>

#include "data/settings_keys.h"

namespace kalo {

engine::Weak<MusicManager> MusicManager::instance;

int TrackOfScene(const std::string& sceneName) {
  const std::string prefix = "Track";
  if (sceneName.size() <= prefix.size() || sceneName.compare(0, prefix.size(), prefix) != 0) return -1;
  int track = 0;
  for (size_t i = prefix.size(); i < sceneName.size(); ++i) {
    // The limit is tested before the multiplication, so track is at most 100000 there and the
    // result at most 1000009, which fits an int. "Track12" gives 1, then 12; "Track1b" gives -1.
    if (!std::isdigit(static_cast<unsigned char>(sceneName[i])) || track > 100000) return -1;
    track = track * 10 + (sceneName[i] - '0');
  }
  return track;
}

void MusicManager::OnCreate() {
  // Only the surviving instance may subscribe; a duplicate would start the scene's music a second
  // time on each load.
  if (!engine::KeepSingleton(*this, instance) || instance.Get() != this) return;
  engine::Weak<MusicManager> self(this);
  engine().OnSceneLoaded([self] {
    if (MusicManager* m = self.Get()) m->PlaySceneMusic();
  });
}

void MusicManager::OnStart() {
  enabled_ = Read(engine().settings(), keys::kMusic) != 0;
  // PlaySceneMusic() does nothing before this is set, so a scene that loads earlier cannot start
  // music before the switch has been read.
  started_ = true;
  PlaySceneMusic();
}

engine::AudioSource* MusicManager::SourceOf(Deck& d) {
  if (!d.source) {
    auto& s = object().AddComponent<engine::AudioSource>();
    s.music = true;
    s.volume = 0;
    d.source = &s;
  }
  return d.source.Get();
}

void MusicManager::Start(const std::string& name, float volume) {
  // The old deck only gets a new target here; OnFrame() does the fading. If the other deck is
  // still fading out, its stream is replaced at once.
  decks_[live_].target = 0;
  live_ = 1 - live_;
  Deck& d = decks_[live_];
  engine::AudioSource* s = SourceOf(d);
  s->stream = makePiece ? makePiece(name) : nullptr;
  s->playing = s->stream != nullptr;
  // A stinger strikes at once; a piece fades in.
  bool stinger = pieceSeconds && pieceSeconds(name) > 0;
  s->volume = stinger ? volume : 0;
  d.target = volume;
  current_ = s->stream ? name : std::string();
  if (!s->stream) engine().log().Error("No music by the name " + name);
}

void MusicManager::PlayPiece(const std::string& name, float volume, bool restart) {
  queue_.clear();
  if (!enabled_) return;
  engine::AudioSource* live = decks_[live_].source.Get();
  if (!restart && name == current_ && live && live->stream) {
    decks_[live_].target = volume;
    return;
  }
  Start(name, volume);
}

void MusicManager::RaceFinished(bool won) {
  queue_.clear();
  if (!enabled_) return;
  Start(finishStinger, stingerVolume);
  // Set after Start(), so the wait covers the finish stinger now playing. The two queued names
  // follow it from OnFrame().
  queueWait_ = pieceSeconds ? pieceSeconds(finishStinger) : 0;
  queue_ = {won ? winStinger : loseStinger, menuPiece};
}

void MusicManager::StartNextInQueue() {
  std::string name = queue_.front();
  queue_.pop_front();
  float seconds = pieceSeconds ? pieceSeconds(name) : 0;
  Start(name, seconds > 0 ? stingerVolume : name == menuPiece ? menuVolume : raceVolume);
  queueWait_ = seconds;
}

void MusicManager::PlaySceneMusic() {
  if (!started_) return;
  int track = TrackOfScene(engine().sceneName());
  if (track >= 0 && pieceForTrack)
    PlayPiece(pieceForTrack(track), raceVolume, true);
  else
    PlayPiece(menuPiece, menuVolume, false);
}

void MusicManager::Stop() {
  queue_.clear();
  for (Deck& d : decks_) d.target = 0;
  current_.clear();
}

void MusicManager::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  if (on)
    PlaySceneMusic();
  else
    Stop();
}

void MusicManager::OnFrame() {
  const float dt = engine().clock().realDelta;
  // Written this way round so that a NaN delta is rejected as well as a negative one.
  if (!(dt >= 0)) return;
  // The step is a share of full volume, not of the target. With fadeSeconds 0.8 and a frame of
  // 0.016 s it is 0.02, so rising to 0.8 takes 40 frames and falling from 0.8 takes 20.
  const float step = dt / std::max(fadeSeconds, 0.01f);
  for (Deck& d : decks_) {
    engine::AudioSource* s = d.source.Get();
    if (!s || !s->stream) continue;
    // The piece fading out goes at twice the pace of one fading in, so a stinger is never crowded.
    s->volume = s->volume < d.target ? std::min(s->volume + step, d.target) : std::max(s->volume - 2 * step, d.target);
    if (d.target <= 0 && s->volume <= 0) {
      s->playing = false;
      s->stream = nullptr;
    }
  }
  if (!queue_.empty()) {
    queueWait_ -= dt;
    if (queueWait_ <= 0) StartNextInQueue();
  }
}

}  // namespace kalo
