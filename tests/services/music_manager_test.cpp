#include "services/music_manager.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/backends/headless/headless.h"

namespace kalo {
namespace {

/// A silent stream that knows its piece's name.
class NamedStream : public engine::SoundStream {
 public:
  explicit NamedStream(std::string n) : name(std::move(n)) {}
  int sampleRate() const override { return 1000; }
  int Render(float* out, int count) override {
    std::fill(out, out + count, 0.0f);
    return count;
  }
  std::string name;
};

/// The menu scene with the music player, and two race scenes; stingers last a second each.
struct MusicWorld {
  engine::Engine e;
  engine::HeadlessBackend backend{e};
  explicit MusicWorld(bool storedOn = true) {
    if (!storedOn) e.settings().SetInt("Kalo_Music", 0);
    e.RegisterScene("Menu", [](engine::Engine& en) {
      auto& m = en.CreateObject("MusicManager").AddComponent<MusicManager>();
      m.makePiece = [](const std::string& name) -> std::shared_ptr<engine::SoundStream> {
        if (name == "nothing") return nullptr;
        return std::make_shared<NamedStream>(name);
      };
      m.pieceSeconds = [](const std::string& name) {
        return name == "finish" || name == "win" || name == "lose" ? 1.0f : 0.0f;
      };
      m.pieceForTrack = [](int track) { return "race" + std::to_string(track % 2); };
    });
    e.RegisterScene("Track0", [](engine::Engine&) {});
    e.RegisterScene("Track1", [](engine::Engine&) {});
    e.LoadScene(0);
    backend.RunFrames(2);
  }
  MusicManager& music() { return *MusicManager::instance.Get(); }
  /// The pieces sounding now with their volumes (a source that plays a stream and is not silent).
  std::map<std::string, float> Sounding() {
    std::map<std::string, float> out;
    for (engine::AudioSource* s : e.FindComponents<engine::AudioSource>())
      if (s->stream && s->playing) {
        EXPECT_TRUE(s->music);
        out[static_cast<NamedStream&>(*s->stream).name] = s->volume;
      }
    return out;
  }
  engine::SoundStream* StreamOf(const std::string& name) {
    for (engine::AudioSource* s : e.FindComponents<engine::AudioSource>())
      if (s->stream && static_cast<NamedStream&>(*s->stream).name == name) return s->stream.get();
    return nullptr;
  }
  void Seconds(float s) { backend.RunFrames(static_cast<uint64_t>(s * 60)); }
};

TEST(MusicManager, FollowsTheScenesFadingFromOnePieceToTheNext) {
  MusicWorld w;
  w.Seconds(1);
  EXPECT_EQ(w.Sounding(), (std::map<std::string, float>{{"menu", w.music().menuVolume}}));
  w.e.LoadScene("Track1");
  w.backend.RunFrames(2);
  EXPECT_EQ(w.music().current(), "race1");
  auto both = w.Sounding();
  EXPECT_EQ(both.size(), 2u) << "the menu theme fades out under the race piece";
  w.Seconds(1);
  EXPECT_EQ(w.Sounding(), (std::map<std::string, float>{{"race1", w.music().raceVolume}}));
  // A restarted race starts its piece again; a race on another track plays that track's piece.
  engine::SoundStream* first = w.StreamOf("race1");
  w.e.LoadScene("Track1");
  w.backend.RunFrames(2);
  EXPECT_NE(w.StreamOf("race1"), first);
  w.e.LoadScene("Track0");
  w.Seconds(1);
  EXPECT_EQ(w.Sounding().count("race0"), 1u);
  // Back in the menus, the one player is still in charge and plays the theme.
  w.e.LoadScene(0);
  w.Seconds(1);
  EXPECT_EQ(w.Sounding(), (std::map<std::string, float>{{"menu", w.music().menuVolume}}));
  EXPECT_EQ(w.e.FindComponents<MusicManager>().size(), 1u);
}

TEST(MusicManager, TheFinishPlaysItsStingersThenTheThemeUnderTheResult) {
  for (bool won : {true, false}) {
    MusicWorld w;
    w.e.LoadScene("Track0");
    w.Seconds(1);
    w.music().RaceFinished(won);
    w.backend.RunFrames(2);
    EXPECT_EQ(w.music().current(), "finish");
    EXPECT_FLOAT_EQ(w.Sounding()["finish"], w.music().stingerVolume) << "a stinger strikes at full level";
    w.Seconds(1);
    EXPECT_EQ(w.music().current(), won ? "win" : "lose");
    w.Seconds(1.1f);
    EXPECT_EQ(w.music().current(), "menu");
    w.Seconds(1);
    EXPECT_EQ(w.Sounding(), (std::map<std::string, float>{{"menu", w.music().menuVolume}}));
    // Home from the result card: the theme goes on rather than starting again.
    engine::SoundStream* theme = w.StreamOf("menu");
    w.e.LoadScene(0);
    w.backend.RunFrames(2);
    EXPECT_EQ(w.StreamOf("menu"), theme);
  }
}

TEST(MusicManager, TheMusicSwitchSilencesItWhateverTheSoundSwitchDoes) {
  MusicWorld w;
  w.music().SetEnabled(false);
  w.Seconds(1);
  EXPECT_TRUE(w.Sounding().empty());
  // Sound off and on again, a new race, its finish: still no music.
  w.e.audio().paused = true;
  w.Seconds(0.2f);
  w.e.audio().paused = false;
  w.e.LoadScene("Track0");
  w.Seconds(0.5f);
  w.music().RaceFinished(true);
  w.Seconds(2);
  EXPECT_TRUE(w.Sounding().empty());
  // On again mid-race: the track's piece comes back.
  w.music().SetEnabled(true);
  w.Seconds(1);
  EXPECT_EQ(w.Sounding(), (std::map<std::string, float>{{"race0", w.music().raceVolume}}));
  // The sound switch pauses the output only: the music player keeps its piece.
  w.e.audio().paused = true;
  w.Seconds(0.5f);
  EXPECT_EQ(w.Sounding().count("race0"), 1u);
}

TEST(MusicManager, StoredOffStartsSilentAndAnUnknownPieceIsOneErrorLine) {
  {
    MusicWorld off(false);
    off.Seconds(1);
    EXPECT_FALSE(off.music().enabled());
    EXPECT_TRUE(off.Sounding().empty());
  }

  MusicWorld w;
  engine::LogCapture log(w.e.log());
  w.music().PlayPiece("nothing", 1, true);
  w.Seconds(1);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
  EXPECT_TRUE(w.Sounding().empty()) << "what played before fades out all the same";
  EXPECT_EQ(w.music().current(), "");
}

TEST(MusicManager, TrackOfScene) {
  struct Case {
    const char* name;
    int track;
  };
  for (Case c : {Case{"Track0", 0},
                 {"Track7", 7},
                 {"Track12", 12},
                 {"Track", -1},
                 {"Menu", -1},
                 {"Track3b", -1},
                 {"track3", -1},
                 {"", -1},
                 {"Track99999999999", -1}})
    EXPECT_EQ(TrackOfScene(c.name), c.track) << c.name;
}

}  // namespace
}  // namespace kalo
