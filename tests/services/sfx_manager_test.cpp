/*
 * Checks that the sound manager looks clips up by exact name, hands them to the engine's audio
 * queue and survives a scene reload as a single instance. SfxWorld builds a one-scene engine whose
 * manager holds the given clip list. The tests then read the audio history, the pending one-shots
 * and the log instead of listening for sound.
 */
#include "services/sfx_manager.h"

#include <gtest/gtest.h>

namespace kalo {
namespace {

struct SfxWorld {
  engine::Engine e;
  SFXManager* sfx = nullptr;
  explicit SfxWorld(std::vector<SFXManager::Clip> clips) {
    // The clips are captured by value, so a reload of the scene builds its manager from the same
    // list.
    e.RegisterScene("Menu", [clips](engine::Engine& en) {
      engine::Object& o = en.CreateObject("SFXManager");
      o.AddComponent<engine::AudioSource>();
      o.AddComponent<SFXManager>().listOfSounds = clips;
    });
    e.LoadScene(0);
    sfx = SFXManager::instance.Get();
  }
};

TEST(SFXManager, PlaysTheFirstClipWithTheExactName) {
  // Two entries share the name click; the first in the list wins, so click-b must not show up in
  // the history.
  SfxWorld w({{"click", "Sounds/click-a"}, {"nos", "Sounds/nos"}, {"click", "Sounds/click-b"}});
  ASSERT_TRUE(w.sfx);
  engine::LogCapture log(w.e.log());
  w.sfx->PlaySound("click");
  w.sfx->PlaySound("click");  // overlapping one-shots, both played
  w.sfx->PlaySound("nos");
  EXPECT_EQ(w.e.audio().history(), (std::vector<std::string>{"Sounds/click-a", "Sounds/click-a", "Sounds/nos"}));
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
}

TEST(SFXManager, StopSoundStopsOneShotsTooAndLaterOnesStillPlay) {
  SfxWorld w({{"click", "Sounds/click"}, {"nos", "Sounds/nos"}});
  w.sfx->PlaySound("nos");
  w.sfx->StopSound();
  // Stopping has two parts: the queued one-shot is dropped, and one stop request is left for the
  // backend.
  EXPECT_TRUE(w.e.audio().Drain().empty()) << "a one-shot not yet started never starts";
  EXPECT_EQ(w.e.audio().DrainStops().size(), 1u) << "those already sounding are cut by the backend";
  w.sfx->PlaySound("click");
  auto pending = w.e.audio().Drain();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].clip, "Sounds/click");
}

TEST(SFXManager, MissingNamesAreLoggedAndPlayNothing) {
  struct Row {
    std::vector<SFXManager::Clip> clips;
    const char* name;
    const char* line;
  };
  // The rows cover a difference in case, a trailing space, an empty list and an empty name.
  // Nothing is trimmed or folded before the comparison.
  const Row rows[] = {
      {{{"click", "Sounds/click"}}, "Click", "Sound clip by the name Click not found in the list"},
      {{{"click", "Sounds/click"}}, "click ", "Sound clip by the name click  not found in the list"},
      {{}, "click", "Sound clip by the name click not found in the list"},
      {{{"click", "Sounds/click"}}, "", "Sound clip by the name  not found in the list"},
  };
  for (const Row& r : rows) {
    SfxWorld w(r.clips);
    engine::LogCapture log(w.e.log());
    w.sfx->PlaySound(r.name);
    EXPECT_TRUE(w.e.audio().history().empty()) << r.line;
    ASSERT_EQ(log.lines().size(), 1u) << r.line;
    EXPECT_EQ(log.lines()[0].text, r.line);
    EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Error);
  }
}

TEST(SFXManager, ReloadedCopyGoesAndTheFirstStays) {
  SfxWorld w(std::vector<SFXManager::Clip>{{"click", "Sounds/click"}});
  SFXManager* first = w.sfx;
  w.e.LoadScene(0);
  EXPECT_EQ(w.e.CountLive<SFXManager>(), 1);
  EXPECT_EQ(SFXManager::instance.Get(), first);
}

TEST(SFXManager, SoundSwitchOffStillStartsClips) {
  SfxWorld w(std::vector<SFXManager::Clip>{{"click", "Sounds/click"}});
  // Pausing the audio does not make the manager skip the request, so the clip still enters the
  // history.
  w.e.audio().paused = true;
  w.sfx->PlaySound("click");
  EXPECT_EQ(w.e.audio().history().size(), 1u);
}

}  // namespace
}  // namespace kalo
