// The component engine: owns every scene object, runs the frame loop, loads scenes and keeps the
// shared systems (clocks, settings, log, random, input, widgets, audio, resources, services).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/engine/audio.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/random.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene3d.h"
#include "platform/engine/scheduler.h"
#include "platform/engine/settings.h"
#include "platform/engine/widgets.h"

namespace engine {

/// Stepped by the engine once per fixed step of game time, after the physics-step hooks.
class PhysicsSystem {
 public:
  virtual ~PhysicsSystem() = default;
  virtual void Step(float stepSeconds) = 0;
};

/// Game time is scaled by `gameSpeed` and drives routines and physics; real time drives frames and input.
struct Clock {
  double gameTime = 0;               ///< seconds
  double realTime = 0;               ///< seconds
  float gameDelta = 0;               ///< seconds of game time in this frame
  float realDelta = 0;               ///< seconds of real time in this frame
  float gameSpeed = 1;               ///< 0 holds routines and physics; frames go on
  float physicsStep = 1.0f / 60.0f;  ///< seconds of game time per physics step
  int maxStepsPerFrame = 8;
  uint64_t frame = 0;  ///< frames completed
  double physicsAccumulator = 0;
  uint64_t physicsSteps = 0;
};

struct EngineSettings {
  uint64_t seed = 1;
  int screenWidth = 1280;  ///< pixels
  int screenHeight = 720;  ///< pixels
  float screenScale = 1;   ///< device pixels per CSS pixel
  float physicsStep = 1.0f / 60.0f;
};

/// Answered with the frame just drawn (RGBA8, rows from the top, screen-sized), or null when the platform
/// has no picture of the screen.
using CaptureCallback = std::function<void(std::shared_ptr<const Picture>)>;

/// Requests the game makes of the platform, drained by the backend.
struct PlatformRequests {
  std::vector<std::string> linksToOpen;
  std::vector<std::string> screenshots;   ///< file paths to write the next rendered frame to
  std::vector<CaptureCallback> captures;  ///< answered once the current frame has been drawn
  bool quit = false;
};

/// Turns pictures into PNG bytes away from the main thread; answers arrive on the main thread in a later
/// frame (empty bytes when encoding failed).
class PngEncoder {
 public:
  virtual ~PngEncoder() = default;
  virtual void Encode(std::shared_ptr<const Picture> picture, std::function<void(std::vector<uint8_t>)> done) = 0;
};

class Engine {
 public:
  explicit Engine(EngineSettings settings = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Shared systems.
  Log& log() { return log_; }
  SettingsStore& settings() { return *settings_; }
  void SetSettingsStore(std::unique_ptr<SettingsStore> store);
  Random& random() { return random_; }
  Input& input() { return input_; }
  Audio& audio() { return audio_; }
  Resources& resources() { return resources_; }
  WidgetSystem& widgets() { return widgets_; }
  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }
  Environment& environment() { return environment_; }
  PlatformRequests& requests() { return requests_; }
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  void SetScreenSize(int width, int height);
  /// Device pixels per CSS pixel: the browser's devicePixelRatio, 1 on a 96-dpi desktop, 2 to 3 on phones.
  /// Widget layouts size touch targets by it (WidgetSystem::MinTouchPixels). Backends set it; a value that
  /// is not a positive number counts as 1.
  float screenScale() const { return screenScale_; }
  void SetScreenScale(float devicePixelsPerCssPixel);
  /// Pixels along each edge that the device may hide (notch, rounded corners, gesture bar); none by default.
  const ScreenInsets& safeInsets() const { return safeInsets_; }
  void SetSafeInsets(ScreenInsets insets);
  /// The screen without its insets, in pixels from the bottom-left: where buttons belong.
  Rect SafeArea() const;
  float gameSpeed() const { return clock_.gameSpeed; }
  void SetGameSpeed(float speed) { clock_.gameSpeed = speed < 0 ? 0 : speed; }
  void OpenLink(std::string url) { requests_.linksToOpen.push_back(std::move(url)); }
  /// The player's data folder (saves, log, screenshots); empty when the game runs without one.
  const std::string& dataFolder() const { return dataFolder_; }
  void SetDataFolder(std::string folder) { dataFolder_ = std::move(folder); }
  void Quit() { requests_.quit = true; }
  /// Whether a backend draws the frames. Off (headless), work done only for the picture can be left out:
  /// cameras following, visual leans and wheels. On unless a backend says otherwise.
  bool drawsFrames() const { return drawsFrames_; }
  void SetDrawsFrames(bool draws) { drawsFrames_ = draws; }

  /// Typed services set up by the app or a platform layer (physics world, adverts, purchases...), handed from
  /// here to the components that use them where those are set up. Looked up by a number each class gets, not
  /// by the class's name.
  template <class T>
  T* Service() const {
    size_t slot = ServiceSlot<T>();
    return slot < serviceSlots_.size() ? static_cast<T*>(serviceSlots_[slot]) : nullptr;
  }
  /// Installs a service. One it replaces lives on until the engine goes: components may have been handed it.
  template <class T>
  T& SetService(std::unique_ptr<T> service) {
    T& ref = *service;
    std::shared_ptr<void>& owner = services_[std::type_index(typeid(T))];
    if (owner) replacedServices_.push_back(std::move(owner));
    owner = std::shared_ptr<void>(service.release(), [](void* p) { delete static_cast<T*>(p); });
    size_t slot = ServiceSlot<T>();
    if (slot >= serviceSlots_.size()) serviceSlots_.resize(slot + 1, nullptr);
    serviceSlots_[slot] = &ref;
    return ref;
  }
  void SetPhysics(PhysicsSystem* physics) { physics_ = physics; }
  PhysicsSystem* physics() const { return physics_; }

  // Objects.
  /// A new active root object (or a child of parent). Hooks of components added to it run at once,
  /// unless a build is open (scene and template builders), which defers them to its end.
  Object& CreateObject(std::string name, Object* parent = nullptr);
  /// Builds the template registered under path into the current scene, runs its hooks, and returns
  /// its root; null (with one error line) when nothing is registered there.
  Object* Instantiate(std::string_view path, Object* parent = nullptr);
  /// The object and its subtree get no further hooks and leave lookups now; memory goes at the end of the frame.
  void Destroy(Object& object);
  /// Keeps the object's root when another scene loads.
  void KeepAcrossScenes(Object& object);

  // Lookups among live objects, in hierarchy order (kept roots first, then the scene's).
  /// First active object with exactly this name; a name with "/" is a path from a root.
  Object* Find(std::string_view name) const;
  Object* FindWithTag(std::string_view tag) const;
  std::vector<Object*> FindAllWithTag(std::string_view tag) const;
  /// Live components of the class on active objects (or on all objects with includeInactive).
  template <class T>
  std::vector<T*> FindComponents(bool includeInactive = false) const {
    std::vector<T*> out;
    VisitObjects(includeInactive, [&](const Object* o) {
      for (auto& c : o->components_)
        if (!c->destroyed_)
          if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
      return false;
    });
    return out;
  }
  template <class T>
  T* FindComponent(bool includeInactive = false) const {
    T* found = nullptr;
    VisitObjects(includeInactive, [&](const Object* o) {
      for (auto& c : o->components_)
        if (!c->destroyed_)
          if (auto* t = dynamic_cast<T*>(c.get())) return (found = t) != nullptr;
      return false;
    });
    return found;
  }
  /// Live (not destroyed) components of the class, active or not.
  template <class T>
  int CountLive() const {
    return static_cast<int>(FindComponents<T>(true).size());
  }
  const std::vector<Object*>& roots() const { return roots_; }
  /// Every canvas and every audio source not yet destroyed, active or not, in the order they were attached:
  /// what the widgets and a backend's mixer look through each frame instead of walking every object. One
  /// destroyed this frame stays listed (destroyed) until the frame's end.
  const std::vector<Canvas*>& canvases() const { return canvases_; }
  const std::vector<AudioSource*>& audioSources() const { return audioSources_; }
  /// Every live object, in hierarchy order.
  std::vector<Object*> AllObjects(bool includeInactive = true) const;
  size_t liveObjectCount() const;

  // Scenes.
  using SceneBuilder = std::function<void(Engine&)>;
  /// Appends a scene to the scene order.
  void RegisterScene(std::string name, SceneBuilder builder);
  /// Loads at the end of the current frame (or at once between frames when none is running).
  /// False (and one error line) for a name or index that is not registered.
  bool LoadScene(std::string_view name);
  bool LoadScene(int index);
  const std::string& sceneName() const { return sceneName_; }
  int sceneIndex() const { return sceneIndex_; }
  int sceneCount() const { return static_cast<int>(scenes_.size()); }
  const std::string& SceneNameAt(int index) const { return scenes_.at(index).name; }
  /// Runs once after each scene load, once its hooks have run (the physics layer, the renderer...).
  void OnSceneLoaded(std::function<void()> listener) { sceneLoadedListeners_.push_back(std::move(listener)); }
  /// Runs once per frame after the late-frame hooks, before the frame's destroys (outside services deliver
  /// their answers here, on the main thread). Returns an id for RemoveFrameListener.
  int AddFrameListener(std::function<void()> listener);
  void RemoveFrameListener(int id);

  // The frame loop.
  /// One frame of realSeconds: pointer and clicks, starts, physics steps, frame hooks, due routines,
  /// late-frame hooks, then the end of the frame (destroys, a requested scene load) and the input reset.
  void Tick(float realSeconds);
  /// The starts that the next Tick would run, run now (outside a frame only), for a platform that spreads
  /// its start over several frames: the first Tick then runs no more than the ones these starts queue.
  void RunStartsNow();
  bool inFrame() const { return inFrame_; }

  // Routines (used through Component::StartRoutine).
  Scheduler& scheduler() { return scheduler_; }

  /// Defers hooks of every object created until the last open build closes (then: creation order).
  class BuildScope {
   public:
    explicit BuildScope(Engine& e) : e_(e) { ++e_.buildDepth_; }
    ~BuildScope() { e_.EndBuild(); }
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

   private:
    Engine& e_;
  };

 private:
  friend class Object;
  friend class Component;
  struct SceneEntry {
    std::string name;
    SceneBuilder builder;
  };

  /// Live objects in hierarchy order (kept roots first, then the scene's; each subtree in pre-order, inactive
  /// subtrees left out unless asked for) until `visit` returns true; returns whether it did.
  template <class F>
  bool VisitObjects(bool includeInactive, F&& visit) const {
    for (int kept = 1; kept >= 0; --kept)
      for (Object* r : roots_)
        if (r->keptAcrossScenes_ == (kept == 1) && VisitSubtree(r, includeInactive, visit)) return true;
    return false;
  }
  template <class F>
  static bool VisitSubtree(Object* o, bool includeInactive, F& visit) {
    if (o->destroyed_ || (!includeInactive && !o->activeSelf_)) return false;
    if (visit(static_cast<const Object*>(o))) return true;
    for (Object* ch : o->children_)
      if (VisitSubtree(ch, includeInactive, visit)) return true;
    return false;
  }
  void EndBuild();
  void ComponentAttached(Component& c);
  void RunCreateAndEnable(Component& c);
  void RunDisable(Component& c);
  void RemoveRoot(Object* o);
  void MarkDestroyed(Object& o);
  void FlushDestroyed();
  void DoLoadScene(int index);
  void RunStarts();
  void RunFrameListeners();
  /// Runs a per-step or per-frame hook on every started, enabled, active component whose class has it.
  template <class F>
  void ForEachLive(int hook, F&& call);

  Log log_;
  std::unique_ptr<SettingsStore> settings_;
  Random random_;
  Input input_;
  Audio audio_;
  Resources resources_;
  WidgetSystem widgets_{*this};
  Clock clock_;
  Environment environment_;
  PlatformRequests requests_;
  std::string dataFolder_;
  int screenWidth_;
  int screenHeight_;
  float screenScale_ = 1;
  ScreenInsets safeInsets_;
  std::map<std::type_index, std::shared_ptr<void>> services_;  // owns them
  std::vector<void*> serviceSlots_;                            // the same, by ServiceSlot
  std::vector<std::shared_ptr<void>> replacedServices_;        // kept for those still holding them
  static size_t NextServiceSlot() {
    static size_t next = 0;
    return next++;
  }
  template <class T>
  static size_t ServiceSlot() {
    static const size_t slot = NextServiceSlot();
    return slot;
  }
  PhysicsSystem* physics_ = nullptr;
  bool drawsFrames_ = true;

  std::vector<std::unique_ptr<Object>> objects_;  // every object, in creation order
  std::vector<Object*> roots_;
  std::vector<Component*> components_;  // every component, in attach order
  std::vector<Canvas*> canvases_;       // the same, of those classes only
  std::vector<AudioSource*> audioSources_;
  // For each of the physics-step, frame and late-frame hooks: the started components that may have it, in attach
  // order; a component whose base hook ran leaves its list when the list is next walked.
  std::vector<Component*> hookLists_[3];
  bool hookListStale_[3] = {false, false, false};
  std::vector<Component*> pendingStarts_;
  std::vector<Component*> deferredHooks_;
  bool anyDestroyed_ = false;
  int buildDepth_ = 0;
  uint64_t nextObjectId_ = 1;
  uint64_t nextAttachOrder_ = 0;

  std::vector<SceneEntry> scenes_;
  std::string sceneName_;
  int sceneIndex_ = -1;
  int pendingScene_ = -1;
  std::vector<std::function<void()>> sceneLoadedListeners_;
  std::vector<std::pair<int, std::function<void()>>> frameListeners_;
  int nextFrameListenerId_ = 1;
  Scheduler scheduler_;
  bool inFrame_ = false;
};

/// The class-wide singleton rule: keep the object across scene loads; when two or more live components of
/// the class exist, destroy this one's object and return false; otherwise take `instance` if it holds no
/// live component and return true.
template <class T>
bool KeepSingleton(T& self, Weak<T>& instance) {
  Engine& e = self.engine();
  e.KeepAcrossScenes(self.object());
  if (e.template CountLive<T>() >= 2) {
    e.Destroy(self.object());
    return false;
  }
  if (!instance) instance = Weak<T>(&self);
  return true;
}

}  // namespace engine
