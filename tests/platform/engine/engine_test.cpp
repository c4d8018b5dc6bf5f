#include "platform/engine/engine.h"
#include "platform/engine/signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {

// One tick of this length makes one physics step at normal speed, so the tests can count frames,
// steps and seconds together: 60 ticks are one second.
constexpr float kFrame = 1.0f / 60.0f;

// Writes every hook it receives into a shared journal as "name:hook".
class Recorder : public Component {
 public:
  // The journal is borrowed, not owned, and several recorders may share one to show their order
  // relative to each other.
  Recorder(std::vector<std::string>* journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  int frames = 0;
  int steps = 0;
  // Off by default, so a journal holds just the hooks around a component's life unless a test
  // wants frames too.
  bool journalFrames = false;
  // Lets a test look at the engine while the create hook runs. It is set after AddComponent
  // returns, so it works where creation is held back, as in a scene or template being built; on a
  // live active object the hook has already run by then.
  std::function<void(Recorder&)> onCreate;

 protected:
  void OnCreate() override {
    Note("create");
    if (onCreate) onCreate(*this);
  }
  void OnEnable() override { Note("enable"); }
  void OnStart() override { Note("start"); }
  void OnFrame() override {
    ++frames;
    if (journalFrames) Note("frame");
  }
  void OnPhysicsStep(float) override { ++steps; }
  void OnTriggerEnter(Object& t) override { Note("trigger " + t.name()); }
  void OnDisable() override { Note("disable"); }
  void OnDestroy() override { Note("destroy"); }

 private:
  void Note(const std::string& hook) { journal_->push_back(name_ + ":" + hook); }
  std::vector<std::string>* journal_;
  std::string name_;
};

// Keeps a single instance across scene loads: KeepSingleton decides whether this copy stays and
// returns the verdict.
class Solo : public Component {
 public:
  // Static, so it is shared by all engines in the process; being weak, it does not keep the
  // component alive.
  static Weak<Solo> instance;
  bool survived = false;

 protected:
  void OnCreate() override { survived = KeepSingleton(*this, instance); }
};
Weak<Solo> Solo::instance;

}  // namespace

TEST(ComponentHooks, RunCreateEnableStartThenFramesInThatOrder) {
  std::vector<std::string> j;  // outlives the engine, whose teardown still writes to it
  Engine e;
  auto& r = e.CreateObject("A").AddComponent<Recorder>(&j, "A");
  // On an active object create and enable run inside AddComponent, before it returns, while start
  // waits for the first tick.
  EXPECT_EQ(j, (std::vector<std::string>{"A:create", "A:enable"}));
  e.Tick(kFrame);
  e.Tick(kFrame);
  EXPECT_EQ(j, (std::vector<std::string>{"A:create", "A:enable", "A:start"}));
  EXPECT_EQ(r.frames, 2);
}

TEST(ComponentHooks, StartsRunAheadOfTheFirstFrameRunOnceAndLaterOnesWaitForIt) {
  std::vector<std::string> j;  // outlives the engine, whose teardown still writes to it
  Engine e;
  auto& a = e.CreateObject("A").AddComponent<Recorder>(&j, "A");
  Object& b = e.CreateObject("B");
  b.SetActive(false);
  b.AddComponent<Recorder>(&j, "B");
  auto& s = e.CreateObject("S").AddComponent<Recorder>(&j, "S");
  s.journalFrames = true;
  e.RunStartsNow();
  EXPECT_EQ(j, (std::vector<std::string>{"A:create", "A:enable", "S:create", "S:enable", "A:start", "S:start"}));
  b.SetActive(true);  // shown after the early starts: starts in the first frame
  j.clear();
  e.Tick(kFrame);
  EXPECT_EQ(j, (std::vector<std::string>{"B:start", "S:frame"}));
  EXPECT_EQ(a.frames, 1);
}

TEST(ComponentHooks, DisabledBeforeItsFirstFrameStartsOnlyOnceItIsBackAndThenOnce) {
  // Switched off either way between its creation and its first frame.
  const std::pair<const char*, std::function<void(Object&, Component&, bool)>> ways[] = {
      {"component disabled", [](Object&, Component& c, bool on) { c.SetEnabled(on); }},
      {"object deactivated", [](Object& o, Component&, bool on) { o.SetActive(on); }},
  };
  for (auto& [way, turn] : ways) {
    std::vector<std::string> j;  // outlives the engine, whose teardown still writes to it
    Engine e;
    Object& o = e.CreateObject("A");
    auto& r = o.AddComponent<Recorder>(&j, "A");
    r.journalFrames = true;
    // Off before the first tick, so the component has been created and enabled but not started.
    turn(o, r, false);
    for (int i = 0; i < 3; ++i) e.Tick(kFrame);
    EXPECT_EQ(j, (std::vector<std::string>{"A:create", "A:enable", "A:disable"})) << way << ": no start while off";
    EXPECT_EQ(r.frames, 0) << way;
    turn(o, r, true);
    e.Tick(kFrame);
    // The tick after switching on runs start and then the frame, so a component can rely on its
    // start having happened by its first frame.
    EXPECT_EQ(j, (std::vector<std::string>{"A:create", "A:enable", "A:disable", "A:enable", "A:start", "A:frame"}))
        << way << ": the start comes before its first frame";
    turn(o, r, false);
    turn(o, r, true);
    e.Tick(kFrame);
    // Counts the starts instead of comparing the whole journal, which has grown by another
    // disable, enable and frame.
    EXPECT_EQ(std::count(j.begin(), j.end(), "A:start"), 1) << way << ": started once";
  }
}

TEST(ComponentHooks, ActivationRunsEnablingOnlyOnRealChange) {
  std::vector<std::string> j;  // outlives the engine, whose teardown still writes to it
  Engine e;
  Object& parent = e.CreateObject("P");
  parent.SetActive(false);
  Object& child = e.CreateObject("C", &parent);
  child.AddComponent<Recorder>(&j, "C");
  // Creation is put off together with enabling: AddComponent under an inactive parent runs no hook
  // at all.
  EXPECT_TRUE(j.empty()) << "an object inactive in the hierarchy is not created yet";

  parent.SetActive(true);
  EXPECT_EQ(j, (std::vector<std::string>{"C:create", "C:enable"}));
  parent.SetActive(true);  // already active: nothing
  // The child's own flag was on all along; it was the parent that kept it inactive.
  child.SetActive(true);
  EXPECT_EQ(j.size(), 2u);

  parent.SetActive(false);
  parent.SetActive(true);
  // The second activation enables again but does not create again.
  EXPECT_EQ(j, (std::vector<std::string>{"C:create", "C:enable", "C:disable", "C:enable"}));
}

namespace {
// Each overrides a different set of the per-frame hooks, through a class in between that overrides none.
struct Middle : Component {};
// Gets its hook through Middle, so finding out which hooks a class has must look at the final
// class and not just its direct base.
struct FrameOnly : Middle {
  explicit FrameOnly(std::vector<std::string>* j, std::string n) : j_(j), n_(std::move(n)) {}
  void OnFrame() override { j_->push_back(n_ + ":frame"); }
  std::vector<std::string>* j_;
  std::string n_;
};
struct LateAndStep : Component {
  // The name tells two instances apart in the shared journal, which is what makes the order
  // between objects visible.
  explicit LateAndStep(std::vector<std::string>* j, std::string n) : j_(j), n_(std::move(n)) {}
  void OnPhysicsStep(float) override { j_->push_back(n_ + ":step"); }
  void OnLateFrame() override { j_->push_back(n_ + ":late"); }
  std::vector<std::string>* j_;
  std::string n_;
};
}  // namespace

TEST(ComponentHooks, EachHookReachesTheClassesThatHaveItInAttachOrderFrameAfterFrame) {
  std::vector<std::string> j;
  Engine e;
  Object& a = e.CreateObject("A");
  a.AddComponent<Middle>();
  a.AddComponent<FrameOnly>(&j, "f1");
  a.AddComponent<LateAndStep>(&j, "l1");
  Object& b = e.CreateObject("B");
  b.AddComponent<LateAndStep>(&j, "l2");
  b.AddComponent<FrameOnly>(&j, "f2");
  for (int frame = 0; frame < 3; ++frame) {
    j.clear();
    e.Tick(kFrame);
    EXPECT_EQ(j, (std::vector<std::string>{"l1:step", "l2:step", "f1:frame", "f2:frame", "l1:late", "l2:late"}))
        << "frame " << frame;
  }
  // Switched off, moved under an inactive parent and back, destroyed: the lists follow.
  b.GetComponent<FrameOnly>()->SetEnabled(false);
  Object& off = e.CreateObject("Off");
  off.SetActive(false);
  a.SetParent(&off);
  EXPECT_FALSE(a.activeInHierarchy());
  j.clear();
  e.Tick(kFrame);
  EXPECT_EQ(j, (std::vector<std::string>{"l2:step", "l2:late"}));
  a.SetParent(nullptr);
  EXPECT_TRUE(a.activeInHierarchy());
  b.GetComponent<FrameOnly>()->SetEnabled(true);
  e.Destroy(b);
  j.clear();
  e.Tick(kFrame);
  EXPECT_EQ(j, (std::vector<std::string>{"l1:step", "f1:frame", "l1:late"}));
  // Added later: joins each list at its end.
  e.CreateObject("C").AddComponent<FrameOnly>(&j, "f3");
  j.clear();
  e.Tick(kFrame);
  EXPECT_EQ(j, (std::vector<std::string>{"l1:step", "f1:frame", "f3:frame", "l1:late"}));
  // Attached while hidden, it starts only once shown, after those attached later: it still comes in attach order.
  Object& hidden = e.CreateObject("Hidden");
  hidden.SetActive(false);
  hidden.AddComponent<FrameOnly>(&j, "f4");
  e.CreateObject("D").AddComponent<FrameOnly>(&j, "f5");
  e.Tick(kFrame);
  hidden.SetActive(true);
  j.clear();
  e.Tick(kFrame);
  EXPECT_EQ(j, (std::vector<std::string>{"l1:step", "f1:frame", "f3:frame", "f4:frame", "f5:frame", "l1:late"}));
}

TEST(ComponentHooks, ActiveInHierarchyFollowsEveryAncestorThroughMovesAndDestruction) {
  Engine e;
  Object& root = e.CreateObject("Root");
  Object& mid = e.CreateObject("Mid", &root);
  Object& leaf = e.CreateObject("Leaf", &mid);
  Object& elsewhere = e.CreateObject("Elsewhere");
  leaf.SetActive(false);
  root.SetActive(false);
  Object& late = e.CreateObject("Late", &mid);
  // The new object must take its parent's state at creation, not wait for the next change above
  // it.
  EXPECT_FALSE(late.activeInHierarchy()) << "made under an inactive parent";
  root.SetActive(true);
  EXPECT_TRUE(mid.activeInHierarchy());
  EXPECT_TRUE(late.activeInHierarchy());
  // Switching the root back on reaches the descendants but must not override a flag that was
  // turned off on the object itself.
  EXPECT_FALSE(leaf.activeInHierarchy()) << "its own flag is off";
  leaf.SetActive(true);
  EXPECT_TRUE(leaf.activeInHierarchy());
  elsewhere.SetActive(false);
  // The move is made one level above the leaf, so the new state has to travel down the subtree.
  mid.SetParent(&elsewhere);
  EXPECT_FALSE(leaf.activeInHierarchy());
  mid.SetParent(&root, /*keepWorld=*/true);
  EXPECT_TRUE(leaf.activeInHierarchy());
  e.Destroy(mid);
  // Still readable here because no tick has run since; Destroy switches the subtree off at once
  // and the rest is finished at a frame's end.
  EXPECT_FALSE(leaf.activeInHierarchy());
  EXPECT_TRUE(root.activeInHierarchy());
}

TEST(ComponentHooks, DestroyedObjectGetsNoFurtherHooksAndLeavesLookupsAtOnce) {
  std::vector<std::string> j;  // outlives the engine, whose teardown still writes to it
  Engine e;
  Object& a = e.CreateObject("A");
  auto& r = a.AddComponent<Recorder>(&j, "A");
  Weak<Object> ref(a);
  Weak<Recorder> cref(r);
  e.Tick(kFrame);
  // Switched on just before the destruction, so a frame hook that still ran would show up in the
  // journal.
  r.journalFrames = true;
  e.Destroy(a);
  // Weak references, lookups and counts drop the object as soon as Destroy is called, although its
  // disable and destroy hooks have not run yet.
  EXPECT_FALSE(ref);
  EXPECT_FALSE(cref);
  EXPECT_EQ(e.Find("A"), nullptr);
  EXPECT_EQ(e.CountLive<Recorder>(), 0);
  j.clear();
  e.Tick(kFrame);
  EXPECT_EQ(j, (std::vector<std::string>{"A:disable", "A:destroy"})) << "only its destroy hooks, at the frame's end";
  EXPECT_EQ(e.liveObjectCount(), 0u);
}

TEST(ComponentHooks, DestroyInsideAFrameRunsDestroyHooksAtItsEnd) {
  std::vector<std::string> j;  // outlives the engine, whose teardown still writes to it
  Engine e;
  Object& a = e.CreateObject("A");
  a.AddComponent<Recorder>(&j, "A");
  e.Tick(kFrame);
  struct Killer : Component {
    Object* victim;
    void OnFrame() override {
      // Clears the pointer after use so that later frames do not destroy the same object again.
      if (victim) engine().Destroy(*victim), victim = nullptr;
    }
  };
  e.CreateObject("K").AddComponent<Killer>().victim = &a;
  j.clear();
  e.Tick(kFrame);  // Killer starts and destroys A in its first frame
  EXPECT_EQ(j, (std::vector<std::string>{"A:disable", "A:destroy"}));
}

TEST(ComponentHooks, SceneObjectsAreCreatedInSceneOrderAfterTheWholeSceneExists) {
  std::vector<std::string> j;  // outlives the engine, whose teardown still writes to it
  Engine e;
  bool secondSeenFromFirst = false;
  e.RegisterScene("S", [&](Engine& en) {
    auto& first = en.CreateObject("First").AddComponent<Recorder>(&j, "First");
    // Set after the component was added and still called, because hooks wait until the scene
    // function has returned. That is also why First can find Second, which is made after it.
    first.onCreate = [&](Recorder& r) { secondSeenFromFirst = r.engine().Find("Second") != nullptr; };
    en.CreateObject("Second").AddComponent<Recorder>(&j, "Second");
  });
  e.LoadScene("S");
  // The order is object by object: First gets create and enable before Second gets its create.
  EXPECT_EQ(j, (std::vector<std::string>{"First:create", "First:enable", "Second:create", "Second:enable"}));
  EXPECT_TRUE(secondSeenFromFirst);
}

TEST(ComponentHooks, InstantiatedTemplateRunsHooksOnceFullyBuilt) {
  std::vector<std::string> j;  // outlives the engine, whose teardown still writes to it
  Engine e;
  bool childSeen = false;
  e.resources().RegisterTemplate("Misc/Thing", [&](Engine& en) -> Object& {
    Object& root = en.CreateObject("Thing");
    // As with scenes, the hooks wait for the builder to finish, so the callback assigned here is
    // in time and sees the child made further down.
    root.AddComponent<Recorder>(&j, "root").onCreate = [&](Recorder& r) {
      childSeen = r.object().FindChild("Part") != nullptr;
    };
    en.CreateObject("Part", &root);
    return root;
  });
  Object* t = e.Instantiate("Misc/Thing");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(childSeen);
  LogCapture cap(e.log());
  // An unknown template gives null and one logged error. The capture starts just before, so the
  // count covers this call alone.
  EXPECT_EQ(e.Instantiate("Misc/Missing"), nullptr);
  EXPECT_EQ(cap.Count(LogLevel::Error), 1);
}

TEST(Singleton, ReloadedCopyDestroysItselfAndTheFirstStays) {
  Engine e;
  e.RegisterScene("Menu", [](Engine& en) { en.CreateObject("Solo").AddComponent<Solo>(); });
  e.RegisterScene("Other", [](Engine& en) { en.CreateObject("Thing"); });
  e.LoadScene("Menu");
  Solo* first = Solo::instance.Get();
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 3; ++i) {
    // The first copy has to survive leaving its scene. Coming back builds a second Solo, which
    // finds the instance taken and has itself destroyed; the count returns to 1 in each round.
    e.LoadScene("Other");
    EXPECT_EQ(e.Find("Thing") != nullptr, true);
    e.LoadScene("Menu");
    e.Tick(kFrame);
    EXPECT_EQ(e.CountLive<Solo>(), 1);
    // Compares addresses, since a count of 1 would also hold if the newcomer had replaced the
    // first.
    EXPECT_EQ(Solo::instance.Get(), first);
  }
  EXPECT_TRUE(first->survived);
}

TEST(Scenes, LoadRequestedInAFrameHappensAtItsEnd) {
  Engine e;
  e.RegisterScene("A", [](Engine& en) { en.CreateObject("InA"); });
  e.RegisterScene("B", [](Engine& en) { en.CreateObject("InB"); });
  // Scene numbers follow the order of registration: A is 0 and B is 1. Outside a frame the load
  // happens at once.
  e.LoadScene(0);
  struct Loader : Component {
    bool sawOldScene = false;
    void OnFrame() override {
      // Inside a frame this is a request; the old scene stays until the frame is over, so the
      // running hook does not lose its own object.
      engine().LoadScene("B");
      sawOldScene = engine().Find("InA") != nullptr;
    }
  };
  auto& l = e.CreateObject("Loader").AddComponent<Loader>();
  Weak<Loader> ref(l);
  e.Tick(kFrame);  // start
  e.Tick(kFrame);
  EXPECT_EQ(e.sceneName(), "B");
  EXPECT_EQ(e.sceneIndex(), 1);
  EXPECT_EQ(e.Find("InA"), nullptr);
  EXPECT_NE(e.Find("InB"), nullptr);
  // The loader was made while A was loaded and goes away with it.
  EXPECT_FALSE(ref);
  LogCapture cap(e.log());
  EXPECT_FALSE(e.LoadScene("Nope"));
  EXPECT_FALSE(e.LoadScene(7));
  // An unknown name and an index past the two scenes each return false and log one error.
  EXPECT_EQ(cap.Count(LogLevel::Error), 2);
}

TEST(Routines, WaitInGameTimeAndDelayZeroMeansNextFrame) {
  Engine e;
  auto& c = e.CreateObject("R").AddComponent<Component>();
  std::vector<uint64_t> ranAt;
  // A routine with no delay, started before the first tick, runs in frame 1, not inside
  // StartRoutine.
  c.StartRoutine("now", 0, [&] { ranAt.push_back(e.clock().frame); });
  // Adding 100 marks which routine wrote the entry: 115 means this one, in frame 15.
  c.StartRoutine("quarter", 0.25f, [&] { ranAt.push_back(100 + e.clock().frame); });
  EXPECT_TRUE(c.IsRoutineRunning("quarter"));
  for (int i = 0; i < 20; ++i) e.Tick(kFrame);
  EXPECT_EQ(ranAt, (std::vector<uint64_t>{1, 115}));  // 15 frames of 1/60 s make 0.25 s
}

TEST(Routines, DelayZeroStartedInsideAFrameRunsInTheNextOneNotTheSame) {
  // Started from a frame hook and from a routine itself: each waits for the frame after the one it was
  // started in, so a routine that restarts itself with no delay runs once a frame and never spins.
  class Starter : public Component {
   public:
    std::vector<uint64_t> startedAt, ranAt, loopAt;

   protected:
    void OnFrame() override {
      uint64_t now = engine().clock().frame;
      // Acts in frame 3 alone, so the numbers that follow can be read as offsets from it.
      if (now != 3) return;
      startedAt.push_back(now);
      StartRoutine("once", 0, [this] { ranAt.push_back(engine().clock().frame); });
      StartRoutine("loop", 0, [this] { Loop(); });
    }

   private:
    void Loop() {
      loopAt.push_back(engine().clock().frame);
      // Restarts itself from inside its own run, three runs in all, so that the list ends.
      if (loopAt.size() < 3) StartRoutine("loop", 0, [this] { Loop(); });
    }
  };
  Engine e;
  auto& s = e.CreateObject("S").AddComponent<Starter>();
  for (int i = 0; i < 10; ++i) e.Tick(kFrame);
  ASSERT_EQ(s.startedAt, (std::vector<uint64_t>{3}));
  EXPECT_EQ(s.ranAt, (std::vector<uint64_t>{4}));
  // Started in frame 3, the loop runs in 4, 5 and 6. A restart served in the same frame would give
  // 4, 4, 4.
  EXPECT_EQ(s.loopAt, (std::vector<uint64_t>{4, 5, 6}));
}

TEST(Routines, RunsDueInTheSameFrameGoByDueTimeThenByStartOrder) {
  // One long frame makes all five due at once: the earliest wait first, equal waits in the order started,
  // whichever of two owners started them.
  Engine e;
  auto& c = e.CreateObject("R").AddComponent<Component>();
  auto& d = e.CreateObject("S").AddComponent<Component>();
  std::string order;
  c.StartRoutine("late", 0.3f, [&] { order += "L"; });
  c.StartRoutine("first", 0.1f, [&] { order += "1"; });
  d.StartRoutine("second", 0.1f, [&] { order += "2"; });
  c.StartRoutine("third", 0.1f, [&] { order += "3"; });
  d.StartRoutine("middle", 0.2f, [&] { order += "M"; });
  e.Tick(kFrame);
  e.Tick(0.5f);
  EXPECT_EQ(order, "123ML");
}

TEST(Routines, SelfRestartingRoutineHoldsAtGameSpeedZeroAndStopsByName) {
  Engine e;
  auto& c = e.CreateObject("R").AddComponent<Component>();
  int runs = 0;
  // The function holds itself by reference to be able to restart, so it must stay alive for as
  // long as the engine ticks.
  std::function<void()> tick = [&] {
    ++runs;
    c.StartRoutine("Tick", 0.1f, tick);
  };
  c.StartRoutine("Tick", 0.1f, tick);
  for (int i = 0; i < 60; ++i) e.Tick(kFrame);
  // Ten runs in 60 frames is one every 6 frames of 1/60 s. The restart must not lose time at each
  // round, or the count would fall short.
  EXPECT_EQ(runs, 10);  // at 0.1, 0.2 ... 1.0 s
  e.SetGameSpeed(0);
  for (int i = 0; i < 120; ++i) e.Tick(kFrame);
  // Two seconds of frames pass with no game time, so the wait does not shrink and nothing runs.
  EXPECT_EQ(runs, 10);
  e.SetGameSpeed(1);
  // By now the routine has restarted itself and waits under the same name; stopping removes that
  // waiting run, which the pending count of 0 confirms.
  c.StopRoutine("Tick");
  for (int i = 0; i < 60; ++i) e.Tick(kFrame);
  EXPECT_EQ(runs, 10);
  EXPECT_EQ(e.scheduler().pending(), 0u);
}

TEST(Routines, DieWithOwnerAndStopWhenItsObjectIsDeactivated) {
  Engine e;
  Object& a = e.CreateObject("A");
  auto& c = a.AddComponent<Component>();
  int runs = 0;
  c.StartRoutine("x", 0.05f, [&] { ++runs; });
  a.SetActive(false);
  // Switching the object back on does not bring the routine back: deactivation ended it for good.
  a.SetActive(true);
  auto& d = e.CreateObject("B").AddComponent<Component>();
  d.StartRoutine("y", 0.05f, [&] { ++runs; });
  e.Destroy(d.object());
  // Ten frames are about 0.17 s, more than three times the 0.05 s delay, so a routine left over
  // would have run.
  for (int i = 0; i < 10; ++i) e.Tick(kFrame);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(e.scheduler().pending(), 0u);
}

TEST(Physics, OneStepPerFixedFrameAndNoneWhilePaused) {
  std::vector<std::string> j;  // outlives the engine, whose teardown still writes to it
  Engine e;
  auto& r = e.CreateObject("A").AddComponent<Recorder>(&j, "A");
  for (int i = 0; i < 10; ++i) e.Tick(kFrame);
  EXPECT_EQ(r.steps, 10);  // start runs before the first frame's step
  // Speed zero takes away game time, and with it the physics steps, while the frame hook is still
  // called.
  e.SetGameSpeed(0);
  for (int i = 0; i < 10; ++i) e.Tick(kFrame);
  EXPECT_EQ(r.steps, 10);
  EXPECT_EQ(r.frames, 20) << "frames go on while paused";
}

TEST(Lookups, ByNamePathTagAndClass) {
  Engine e;
  Object& panel = e.CreateObject("Panel");
  Object& status = e.CreateObject("Image_Status", &panel);
  Object& price = e.CreateObject("Text_Price", &status);
  price.SetTag("label");
  panel.AddComponent<Component>();
  Object& hidden = e.CreateObject("Hidden");
  hidden.SetActive(false);
  hidden.SetTag("label");

  EXPECT_EQ(e.Find("Text_Price"), &price);
  // A path names the ancestors from the top down, and a bare name finds an object at any depth.
  EXPECT_EQ(e.Find("Panel/Image_Status/Text_Price"), &price);
  EXPECT_EQ(panel.FindChild("Image_Status/Text_Price"), &price);
  EXPECT_EQ(panel.FindChild("Image_Status/Nope"), nullptr);
  EXPECT_EQ(e.Find("Hidden"), nullptr) << "lookups by name see active objects only";
  // Two objects carry the tag, but the hidden one is left out.
  EXPECT_EQ(e.FindAllWithTag("label").size(), 1u);
  status.SetActive(false);
  // The object's own flag is still on; the inactive parent is enough to hide it from lookups.
  EXPECT_EQ(e.Find("Text_Price"), nullptr);
  EXPECT_EQ(panel.FindChild("Image_Status/Text_Price"), &price) << "children are found even when inactive";
  EXPECT_EQ(e.FindComponents<Component>().size(), 1u);
}

TEST(Transforms, WorldFollowsParentsAndSetPositionInverts) {
  Engine e;
  Object& p = e.CreateObject("P");
  p.localPosition = {10, 0, 0};
  p.localRotation = Quat::AxisAngle({0, 1, 0}, 90 * kDegToRad);  // +Z turns to +X
  Object& c = e.CreateObject("C", &p);
  c.localPosition = {0, 0, 2};
  Vec3 w = c.Position();
  // The child sits 2 ahead along the parent's +Z, which the turn makes world +X: 10 + 2 = 12.
  EXPECT_NEAR(w.x, 12, 1e-5);
  EXPECT_NEAR(w.z, 0, 1e-5);
  EXPECT_NEAR(c.Forward().x, 1, 1e-5);
  // Takes a world position and must store the local one that leads back to it through the parent's
  // turn and offset.
  c.SetPosition({10, 5, -3});
  Vec3 back = c.Position();
  EXPECT_NEAR(back.y, 5, 1e-4);
  EXPECT_NEAR(back.z, -3, 1e-4);
  c.LookAt({0, 0, 0});
  Vec3 f = c.Forward();
  Vec3 want = Normalize(Vec3{0, 0, 0} - c.Position());
  // The dot product of two unit vectors is 1 when they point the same way, so this checks the
  // direction without caring about the roll.
  EXPECT_NEAR(Dot(f, want), 1, 1e-4);
}

TEST(Transforms, KeptWorldValuesFollowEveryChangeAboveThem) {
  Engine e;
  Object& a = e.CreateObject("A");
  Object& b = e.CreateObject("B", &a);
  Object& c = e.CreateObject("C", &b);
  // Set before the first read, which then gives the engine a world position to keep; the later
  // changes must make that kept value out of date.
  c.localPosition = {0, 0, 1};
  auto near = [](Vec3 p, Vec3 q) { return Distance(p, q) < 1e-4f; };
  EXPECT_TRUE(near(c.Position(), {0, 0, 1}));
  // Fields written straight, two levels up, between two reads.
  a.localPosition = {5, 0, 0};
  // No setter is called, so the change has to be noticed when the position is read. The result is
  // A's 5 in x plus C's own 1 in z.
  EXPECT_TRUE(near(c.Position(), {5, 0, 1}));
  b.localRotation = Quat::AxisAngle({0, 1, 0}, 90 * kDegToRad);
  // B's turn swings C's offset from +Z to +X: 5 + 1 = 6.
  EXPECT_TRUE(near(c.Position(), {6, 0, 0}));
  EXPECT_TRUE(near(c.Forward(), {1, 0, 0}));
  a.localScale = {2, 2, 2};
  // The scale of A stretches what hangs below it, not A's own position: 5 + 2 x 1 = 7.
  EXPECT_TRUE(near(c.Position(), {7, 0, 0}));
  // One unit ahead of C is two in the world because of the same scale: 7 + 2 = 9.
  EXPECT_TRUE(near(c.TransformPoint({0, 0, 1}), {9, 0, 0}));
  // Moved to another parent, and back under one made where a destroyed one stood.
  Object& d = e.CreateObject("D");
  d.localPosition = {0, 3, 0};
  b.SetParent(&d);
  // B keeps its local values in the move, so A's offset and scale are gone and the result is D's 3
  // in y plus the turned offset of 1 in x.
  EXPECT_TRUE(near(c.Position(), {1, 3, 0}));
  b.SetParent(nullptr);
  e.Destroy(d);
  // Lets the destruction finish, so that the next object may take the place of the old one. Values
  // kept for the old parent must not be mistaken for the new one's.
  e.Tick(kFrame);
  Object& d2 = e.CreateObject("D2");
  d2.localPosition = {0, -3, 0};
  b.SetParent(&d2);
  EXPECT_TRUE(near(c.Position(), {1, -3, 0}));
}

TEST(Widgets, AnchoredLayoutAndPointerReleaseClicksTheTopmostShownButton) {
  Engine e({.screenWidth = 960, .screenHeight = 540});
  Object& canvasObj = e.CreateObject("Canvas");
  canvasObj.AddComponent<Canvas>();  // 1920x1080 reference: half scale on this screen
  Object& b = e.CreateObject("Button_Race", &canvasObj);
  auto& layout = b.AddComponent<RectLayout>();
  // Anchor and pivot are both the bottom right corner, so the position is the offset of the
  // button's own corner from the screen's corner.
  layout.anchorMin = layout.anchorMax = {1, 0};
  layout.pivot = {1, 0};
  layout.position = {-40, 40};
  layout.size = {300, 120};
  b.AddComponent<Image>();
  int clicks = 0;
  b.AddComponent<Button>().AddListener([&] { ++clicks; });

  Rect r = e.widgets().ScreenRect(b);
  // At half scale the margin of 40 becomes 20 and the width of 300 becomes 150: 960 - 20 - 150 =
  // 790.
  EXPECT_FLOAT_EQ(r.x, 960 - 20 - 150);
  EXPECT_FLOAT_EQ(r.y, 20);
  EXPECT_FLOAT_EQ(r.width, 150);
  EXPECT_FLOAT_EQ(r.height, 60);

  // Press and release get a tick each, so the widgets see the button held before it is let go.
  auto clickAt = [&](Vec2 p) {
    e.input().PressPointer(p);
    e.Tick(kFrame);
    e.input().ReleasePointer();
    e.Tick(kFrame);
  };
  clickAt(r.Center());
  EXPECT_EQ(clicks, 1);
  // Well outside the button, which spans 790 to 940 in x and 20 to 80 in y.
  clickAt({10, 10});
  EXPECT_EQ(clicks, 1);

  // A panel drawn over the button takes the pointer.
  Object& cover = e.CreateObject("Cover", &canvasObj);
  cover.AddComponent<Image>();
  clickAt(r.Center());
  EXPECT_EQ(clicks, 1);
  // Taken away first, so that the next click fails because the button is hidden and not because it
  // is covered.
  cover.SetActive(false);
  b.SetActive(false);
  clickAt(r.Center());
  EXPECT_EQ(clicks, 1) << "a hidden button does not click";
  b.SetActive(true);
  clickAt(r.Center());
  EXPECT_EQ(clicks, 2);

  // A shown button that is not interactable neither clicks, nor answers the back key, nor lets the press
  // through to a button beneath it.
  Button& button = *b.GetComponent<Button>();
  Object& underCanvas = e.CreateObject("CanvasBelow");
  // The lower sort order puts this canvas under the first one. Its button gets the same layout, so
  // both lie on the same spot.
  underCanvas.AddComponent<Canvas>().sortOrder = -1;
  Object& below = e.CreateObject("Button_Below", &underCanvas);
  auto& belowLayout = below.AddComponent<RectLayout>();
  belowLayout.anchorMin = belowLayout.anchorMax = {1, 0};
  belowLayout.pivot = {1, 0};
  belowLayout.position = {-40, 40};
  belowLayout.size = {300, 120};
  below.AddComponent<Image>();
  int belowClicks = 0;
  below.AddComponent<Button>().AddListener([&] { ++belowClicks; });
  button.cancel = true;
  // The back key goes to a shown button marked as cancel, provided it is interactable.
  EXPECT_EQ(e.widgets().CancelButton(), &button);
  button.interactable = false;
  clickAt(r.Center());
  EXPECT_EQ(clicks, 2) << "a button that is not interactable does not click";
  // The switched-off button still covers its area, so the press ends there instead of falling
  // through.
  EXPECT_EQ(belowClicks, 0);
  EXPECT_EQ(e.widgets().CancelButton(), nullptr);
  button.interactable = true;
  button.cancel = false;
  // Removed, with a tick to finish, so that the finger checks below deal with one button again.
  e.Destroy(underCanvas);
  e.Tick(kFrame);

  // Each finger clicks on its own: a press that went down beside the button and comes up over it does not
  // click, a finger held elsewhere neither blocks nor joins a tap, and lifting it clicks nothing.
  e.input().PressPointer({10, 10}, 1);
  e.Tick(kFrame);
  e.input().PressPointer(r.Center(), 2);
  e.Tick(kFrame);
  // Finger 1 is still held elsewhere at this point; the button must react to finger 2 regardless.
  EXPECT_TRUE(b.GetComponent<Button>()->pressed());
  e.input().ReleasePointer(2);
  e.Tick(kFrame);
  EXPECT_EQ(clicks, 3);
  e.input().MovePointer(r.Center(), 1);
  // Where the press began decides, not where it ends: finger 1 went down at {10, 10}, so releasing
  // over the button does nothing.
  e.input().ReleasePointer(1);
  e.Tick(kFrame);
  EXPECT_EQ(clicks, 3) << "the finger went down beside the button";
  EXPECT_TRUE(e.input().pointers.empty());
}

TEST(Widgets, CanvasesDrawBySortOrderThenHierarchyOrderWhateverOrderTheyWereMadeIn) {
  Engine e;
  auto canvasWithImage = [&](const char* name, int sortOrder, Object* parent = nullptr) -> Object& {
    Object& o = e.CreateObject(name, parent);
    o.AddComponent<Canvas>().sortOrder = sortOrder;
    e.CreateObject(std::string(name) + " image", &o).AddComponent<Image>();
    return o;
  };
  Object& late = canvasWithImage("Late", 0);
  Object& front = canvasWithImage("Front", 5);
  Object& early = canvasWithImage("Early", 0);
  Object& holder = e.CreateObject("Holder");
  early.SetParent(&holder);  // made after Late, but its root now comes after Late's...
  late.SetParent(&holder);   // ...and Late moves in behind it
  canvasWithImage("Nested", -9, &front);
  Object& kept = canvasWithImage("Kept", 0);
  e.KeepAcrossScenes(kept);  // kept roots come first in hierarchy order
  auto names = [&] {
    std::vector<std::string> out;
    for (Object* o : e.widgets().DrawOrder()) out.push_back(o->name());
    return out;
  };
  EXPECT_EQ(names(),
            (std::vector<std::string>{"Kept image", "Early image", "Late image", "Front image", "Nested image"}))
      << "a nested canvas draws inside its outer one, whatever its sort order";

  early.SetActive(false);
  front.GetComponent<Canvas>()->SetEnabled(false);
  e.Destroy(kept);
  EXPECT_EQ(names(), (std::vector<std::string>{"Late image"}));
  e.Tick(kFrame);
  EXPECT_EQ(e.canvases().size(), 4u) << "the destroyed canvas leaves the list at the frame's end";
  early.SetActive(true);
  EXPECT_EQ(names(), (std::vector<std::string>{"Early image", "Late image"}));
}

TEST(Audio, SourcesAreListedAsTheyAreAttachedUntilDestroyed) {
  Engine e;
  Object& a = e.CreateObject("A");
  auto& first = a.AddComponent<AudioSource>();
  Object& b = e.CreateObject("B", &a);
  auto& second = b.AddComponent<AudioSource>();
  EXPECT_EQ(e.audioSources(), (std::vector<AudioSource*>{&first, &second}));
  b.SetActive(false);
  EXPECT_EQ(e.audioSources().size(), 2u) << "inactive sources stay listed; the mixer asks IsActiveAndEnabled";
  a.RemoveComponent(first);
  e.Tick(kFrame);
  EXPECT_EQ(e.audioSources(), (std::vector<AudioSource*>{&second}));
  e.Destroy(a);
  e.Tick(kFrame);
  EXPECT_TRUE(e.audioSources().empty());
}

TEST(Signals, CallListenersWhileActiveForgetTheDestroyedAndReplaceOnReconnect) {
  Engine e;
  Object& a = e.CreateObject("A");
  auto& listener = a.AddComponent<Component>();
  Signal changed;
  int calls = 0, replaced = 0;
  // The component passed along is the listener's identity: its active state decides whether the
  // call is made, and its destruction ends the connection.
  changed.Connect(listener, [&] { ++calls; });
  changed.Emit();
  EXPECT_EQ(calls, 1);
  a.SetActive(false);
  changed.Emit();
  EXPECT_EQ(calls, 1) << "a hidden listener is not called";
  a.SetActive(true);
  // The same component connects a second time, which must replace the first callback. If both were
  // kept, calls would go up as well.
  changed.Connect(listener, [&] { ++replaced; });  // connecting again on every enable
  changed.Emit();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(replaced, 1) << "one listener, one call";
  e.Destroy(a);
  changed.Emit();
  EXPECT_EQ(replaced, 1);
  // The destroyed listener is gone from the list after the emit, without a tick in between.
  EXPECT_EQ(changed.listenerCount(), 0u);
}

TEST(RandomSource, SameSeedSameDrawsAndRangeStaysInBounds) {
  Random a(42), b(42);
  std::vector<int> seen(5, 0);
  for (int i = 0; i < 1000; ++i) {
    int x = a.Range(0, 5);
    // Two sources with the same seed are drawn in step, so a difference would show at the first
    // draw where they part.
    ASSERT_EQ(x, b.Range(0, 5));
    ASSERT_GE(x, 0);
    ASSERT_LT(x, 5);
    ++seen[x];
  }
  // A thousand draws over five values average 200 each; 150 leaves room for chance. The seed is
  // fixed, so the outcome does not vary from run to run.
  for (int n : seen) EXPECT_GT(n, 150);
  // The upper bound is normally left out, but an empty range gives its lower bound back.
  EXPECT_EQ(a.Range(3, 3), 3);
}

TEST(FrameListeners, RunOncePerFrameAfterTheFrameHooksUntilRemoved) {
  Engine e;
  int kept = 0, removable = 0;
  e.AddFrameListener([&] { ++kept; });
  // The number returned is the handle for removal; the listener above is meant to stay, so its
  // number is not kept.
  int id = e.AddFrameListener([&] { ++removable; });
  e.Tick(1.0f / 60);
  e.Tick(1.0f / 60);
  e.RemoveFrameListener(id);
  e.Tick(1.0f / 60);
  EXPECT_EQ(kept, 3);
  // Two ticks before the removal and none after it, while the other listener also gets the third.
  EXPECT_EQ(removable, 2);
}

namespace engine {
namespace {

// A phone held like a wheel and turned right lowers the screen's right edge: gravity leans to the screen's
// +x in every orientation, whichever way the phone was turned to landscape.
TEST(Tilt, TurningTheWheelRightSteersRightInEveryOrientation) {
  struct Case {
    int angle;
    Vec3 device;  ///< gravity in the device's upright axes
  };
  // The sine and cosine of 20 degrees, 0.342 and 0.940, rounded; the second is negative because
  // gravity points down the screen.
  const float s = 0.34f, c = -0.94f;  // 20 degrees of turn from level
  const Case cases[] = {
      {0, {s, c, 0}},      // upright portrait: down is -y, right is +x
      {90, {c, -s, 0}},    // top to the left: down is the device's -x, right its -y
      {270, {-c, s, 0}},   // top to the right: down is the device's +x, right its +y
      {180, {-s, -c, 0}},  // upside down
      {-90, {-c, s, 0}},   // the same as 270
  };
  for (const Case& k : cases) {
    // Adds the angle to a failure message, as the checks are the same for each case.
    SCOPED_TRACE(k.angle);
    // At 90 degrees the device reads (-0.94, -0.34), and the screen must get (0.34, -0.94): screen
    // x is the negated device y, and screen y is the device x.
    Vec3 g = GravityOnScreen(k.device, k.angle);
    EXPECT_NEAR(g.x, s, 1e-6);
    EXPECT_NEAR(g.y, c, 1e-6);
  }
}

}  // namespace
}  // namespace engine

namespace {

// Counts how many of its kind are alive.
struct CountedService {
  // Raised by the constructor and lowered by the destructor, so it shows when the engine really
  // lets go of a service.
  static inline int alive = 0;
  int value;
  explicit CountedService(int v) : value(v) { ++alive; }
  ~CountedService() { --alive; }
};

}  // namespace

TEST(Services, AReplacedServiceLivesOnForWhoeverWasHandedItUntilTheEngineGoes) {
  {
    // The inner block ends the engine's life before the last check, which needs its teardown to
    // have happened.
    Engine e;
    CountedService* handed = &e.SetService(std::make_unique<CountedService>(1));
    // Same type as before, so it takes the first one's place in lookups. The first stays owned by
    // the engine, which keeps the pointer handed out earlier valid.
    e.SetService(std::make_unique<CountedService>(2));
    EXPECT_EQ(e.Service<CountedService>()->value, 2);
    // Both are alive: replacing a service does not destroy the old one.
    EXPECT_EQ(CountedService::alive, 2);
    EXPECT_EQ(handed->value, 1) << "still there for the component holding it";
  }
  EXPECT_EQ(CountedService::alive, 0);
}

namespace {
struct Shape : Component {};
struct Square : Shape {};
struct Circle : Shape {};
}  // namespace

// GetComponent remembers its answers per object; every change of the components must show at once.
TEST(GetComponent, SeesComponentsAddedRemovedAndDestroyedSinceTheLastAsk) {
  Engine e;
  Object& o = e.CreateObject("o");
  EXPECT_EQ(o.GetComponent<Shape>(), nullptr);
  EXPECT_EQ(o.GetComponent<Square>(), nullptr);
  auto& circle = o.AddComponent<Circle>();
  EXPECT_EQ(o.GetComponent<Shape>(), &circle);  // asked and missed before: found now
  EXPECT_EQ(o.GetComponent<Square>(), nullptr);
  auto& square = o.AddComponent<Square>();
  EXPECT_EQ(o.GetComponent<Square>(), &square);
  EXPECT_EQ(o.GetComponent<Shape>(), &circle);  // the first in order stays the answer
  o.RemoveComponent(circle);
  EXPECT_EQ(o.GetComponent<Shape>(), &square);  // gone at once, before the frame ends
  EXPECT_EQ(o.GetComponent<Circle>(), nullptr);
  e.Tick(kFrame);
  EXPECT_EQ(o.GetComponent<Shape>(), &square);
  Object& other = e.CreateObject("other");
  auto& otherCircle = other.AddComponent<Circle>();
  EXPECT_EQ(other.GetComponent<Shape>(), &otherCircle);  // answers are the object's own
  EXPECT_EQ(o.GetComponent<Circle>(), nullptr);
  e.Destroy(o);
  EXPECT_EQ(o.GetComponent<Square>(), nullptr);  // a destroyed object's components are not found
}
