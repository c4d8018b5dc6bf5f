/*
 * Checks the order in which engine::Backend carries out a frame, where links go and what ends Run.
 * ScriptedBackend overrides the backend's hooks so that they append to steps, and its flags choose
 * what they answer. Requests made during the tick wait in the engine until the backend serves
 * them, before the frame is presented. Most tests then compare steps, the log or the frame count
 * with what is expected.
 */
#include "platform/backends/backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/services/links.h"

namespace {

/// A backend that only writes down what it is asked to do.
class ScriptedBackend : public engine::Backend {
 public:
  ScriptedBackend(engine::Engine& e, engine::FrameLimits limits = {}) : Backend(e, limits) {}

  std::vector<std::string> steps;
  bool hasScreen = true;
  bool opens = true;     ///< what BeginFrame answers
  bool presents = true;  ///< what Present answers
  bool ownLinks = true;  ///< OpenLink writes the link down instead of the default's way
  // Compared by pointer, which shows that the picture read is the very one saved and handed to
  // captures; its contents do not matter.
  std::shared_ptr<engine::Picture> screen = std::make_shared<engine::Picture>();

 protected:
  bool BeginFrame(float& seconds) override {
    steps.push_back("begin");
    // A quarter is exact in binary, so the tick's text is stable and four frames add up to exactly
    // one second.
    seconds = 0.25f;
    return opens;
  }
  void PlayAudio() override {
    for (auto& shot : engine_.audio().Drain()) steps.push_back("sound " + shot.clip);
  }
  void OpenLink(const std::string& url) override {
    if (!ownLinks) return Backend::OpenLink(url);
    steps.push_back("link " + url);
  }
  void Draw() override { steps.push_back("draw"); }
  std::shared_ptr<const engine::Picture> ReadScreen() override {
    // Noted even when there is no picture to return, so a test can count attempts to read.
    steps.push_back("read");
    return hasScreen ? screen : nullptr;
  }
  void SaveScreenshot(const std::string& path, std::shared_ptr<const engine::Picture> picture) override {
    steps.push_back("save " + path + (picture == screen ? "" : " (another picture)"));
  }
  bool Present() override {
    steps.push_back("present");
    return presents;
  }
};

using Steps = std::vector<std::string>;

TEST(Backend, RunsTheFrameDutiesInOrderOnWhatTheGameAskedDuringItsTick) {
  engine::Engine e;
  engine::LogCapture log(e.log());
  ScriptedBackend b(e);
  b.beforeTick = [&](engine::Engine&) { b.steps.push_back("before tick"); };
  bool ask = true;
  std::vector<std::shared_ptr<const engine::Picture>> answers;
  e.AddFrameListener([&] {
    b.steps.push_back("tick " + std::to_string(e.clock().realDelta));
    // With ask off the tick is still noted but requests nothing, which makes the second frame a
    // bare one.
    if (!ask) return;
    e.audio().Play({.clip = "horn"});
    e.OpenLink("https://example.com/kalo");
    e.OpenLink("javascript:alert(1)");
    e.requests().screenshots.push_back("shot.png");
    e.requests().captures.push_back([&](std::shared_ptr<const engine::Picture> p) {
      b.steps.push_back("answered");
      answers.push_back(p);
    });
  });

  EXPECT_TRUE(b.Frame());
  // One read serves both the screenshot and the capture. The refused javascript link never reaches
  // the OpenLink hook, so it leaves no step.
  EXPECT_EQ(b.steps, (Steps{"begin", "before tick", "tick 0.250000", "sound horn", "link https://example.com/kalo",
                            "draw", "read", "save shot.png", "answered", "present"}));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], b.screen);
  EXPECT_EQ(log.CountContaining("Not opening \"javascript:alert(1)\""), 1) << "only web addresses leave";
  EXPECT_TRUE(e.requests().linksToOpen.empty() && e.requests().screenshots.empty() && e.requests().captures.empty());

  // Nothing asked of the screen: it is not read.
  ask = false;
  b.steps.clear();
  EXPECT_TRUE(b.Frame());
  EXPECT_EQ(b.steps, (Steps{"begin", "before tick", "tick 0.250000", "draw", "present"}));
}

TEST(Backend, WithoutAScreenCapturesAreAnsweredWithNullAndNothingIsSaved) {
  engine::Engine e;
  ScriptedBackend b(e);
  b.hasScreen = false;
  e.requests().screenshots.push_back("shot.png");
  int answered = 0;
  // Null adds 1 and a picture adds 100, so a total of 1 means exactly one answer, and that one
  // null.
  e.requests().captures.push_back([&](std::shared_ptr<const engine::Picture> p) { answered += p ? 100 : 1; });
  b.Frame();
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(std::count(b.steps.begin(), b.steps.end(), "read"), 1);
  EXPECT_EQ(std::count(b.steps.begin(), b.steps.end(), "save shot.png"), 0);
  EXPECT_TRUE(e.requests().screenshots.empty()) << "not kept for a screen that never comes";
}

TEST(Backend, LinksGoToTheLinkOpenerServiceElseTheLog) {
  struct Opener : engine::LinkOpener {
    std::vector<std::string> opened;
    void Open(const std::string& url) override { opened.push_back(url); }
  };
  engine::Engine e;
  engine::LogCapture log(e.log());
  ScriptedBackend b(e);
  // Sends links through the base class, whose choice between service and log is what is tested
  // here.
  b.ownLinks = false;
  e.OpenLink("https://example.com/1");
  b.Frame();
  EXPECT_TRUE(log.Has("Would open link https://example.com/1"));
  // Installed between two frames, so the first link has already gone to the log and only the later
  // two can reach the opener.
  auto& opener = e.SetService<engine::LinkOpener>(std::make_unique<Opener>());
  e.OpenLink("https://example.com/2");
  e.OpenLink("https://example.com/3");
  b.Frame();
  EXPECT_EQ(static_cast<Opener&>(opener).opened, (Steps{"https://example.com/2", "https://example.com/3"}));
  EXPECT_FALSE(log.Has("Would open link https://example.com/2"));
}

TEST(Backend, StopsWhereTheBackendTheGameOrALimitSays) {
  struct Case {
    const char* name;
    engine::FrameLimits limits;
    bool opens = true, presents = true;
    // The clock already reads 1 in the first tick, so 0 never matches. With 2, the second frame
    // asks to quit but is still drawn and presented, and no third begins.
    uint64_t quitAtFrame = 0;  ///< the game asks to quit in this frame's tick (0: never)
    uint64_t frames;           ///< frames ticked by Run()
    bool presented;            ///< the last frame was shown
  } cases[] = {
      {"frame limit", {.frames = 3}, true, true, 0, 3, true},
      {"game seconds (frames of 0.25 s)", {.gameSeconds = 1.0}, true, true, 0, 4, true},
      {"quit", {}, true, true, 2, 2, true},
      {"present says stop", {.frames = 9}, true, false, 0, 1, true},
      {"no frame to begin", {.frames = 9}, false, true, 0, 0, false},
  };
  for (const Case& c : cases) {
    engine::Engine e;
    ScriptedBackend b(e, c.limits);
    b.opens = c.opens;
    b.presents = c.presents;
    e.AddFrameListener([&] {
      if (e.clock().frame == c.quitAtFrame) e.Quit();
    });
    // Run returns 0 for every way of stopping in the table, including a frame that could not
    // begin.
    EXPECT_EQ(b.Run(), 0) << c.name;
    EXPECT_EQ(e.clock().frame, c.frames) << c.name;
    // When BeginFrame refuses, the last step is "begin" and no frame is counted. When Present says
    // stop, the step has been noted and the frame counts.
    EXPECT_EQ(!b.steps.empty() && b.steps.back() == "present", c.presented) << c.name;
  }
}

}  // namespace
