/*
 * Runs a tree of objects and their components through creation, per-frame hooks and delayed
 * destruction. Attaching a component leads to its create and enable hooks, at once or when the
 * outermost build closes, and queues its start; once started it joins the hook lists that Tick
 * walks. Destroying only sets flags, and FlushDestroyed later frees the memory, which keeps the
 * raw pointers in the lists and the tree valid until then. A scene load asked for inside a frame
 * waits in pendingScene_ until that frame has flushed its destroys.
 */
#include "platform/engine/engine.h"

#include <algorithm>
#include <cmath>

namespace engine {

// The default store takes the address of log_, which works because log_ is declared before
// settings_ and members are built in that order.
Engine::Engine(EngineSettings s)
    : settings_(std::make_unique<MemorySettingsStore>(&log_)),
      random_(s.seed),
      screenWidth_(s.screenWidth),
      screenHeight_(s.screenHeight) {
  clock_.physicsStep = s.physicsStep;
  SetScreenScale(s.screenScale);
}

Engine::~Engine() {
  // Every object goes; hooks run while all of them still exist.
  for (auto& o : objects_) MarkDestroyed(*o);
  // Runs in the destructor's body, while the log, services and scheduler still exist for the hooks
  // to use.
  FlushDestroyed();
}

void Engine::SetSettingsStore(std::unique_ptr<SettingsStore> store) {
  // A null store is ignored: settings() dereferences the pointer without a check.
  if (store) settings_ = std::move(store);
}

void Engine::SetScreenSize(int width, int height) {
  screenWidth_ = width > 0 ? width : 1;
  screenHeight_ = height > 0 ? height : 1;
}

void Engine::SetScreenScale(float devicePixelsPerCssPixel) {
  // The finite test matters beside the sign test, as infinity alone would pass "> 0".
  screenScale_ = std::isfinite(devicePixelsPerCssPixel) && devicePixelsPerCssPixel > 0 ? devicePixelsPerCssPixel : 1;
}

void Engine::SetSafeInsets(ScreenInsets insets) {
  auto clean = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
  safeInsets_ = {clean(insets.left), clean(insets.top), clean(insets.right), clean(insets.bottom)};
}

Rect Engine::SafeArea() const {
  float w = static_cast<float>(screenWidth_), h = static_cast<float>(screenHeight_);
  // Insets wider than the screen leave an empty area in its middle rather than a negative one.
  float left = std::min(safeInsets_.left, w), bottom = std::min(safeInsets_.bottom, h);
  // Left and bottom are served first and the opposite edge gets what remains. On a width of 100,
  // insets of 80 and 50 become 80 and 20, and the area is 0 wide at x = 80.
  float right = std::min(safeInsets_.right, w - left), top = std::min(safeInsets_.top, h - bottom);
  return {left, bottom, w - left - right, h - bottom - top};
}

// ---- objects ----

Object& Engine::CreateObject(std::string name, Object* parent) {
  auto obj = std::make_unique<Object>(*this, std::move(name));
  Object& o = *obj;
  o.id_ = nextObjectId_++;
  objects_.push_back(std::move(obj));
  // A parent already marked destroyed is ignored and the object becomes a root, or it would be
  // left hanging under memory about to be freed.
  if (parent && !parent->destroyed_) {
    o.parent_ = parent;
    parent->children_.push_back(&o);
    o.activeInHierarchy_ = parent->activeInHierarchy_;
  } else {
    roots_.push_back(&o);
  }
  return o;
}

Object* Engine::Instantiate(std::string_view path, Object* parent) {
  const Resources::TemplateBuilder* builder = resources_.FindTemplate(path);
  if (!builder) {
    log_.Error("No template at \"" + std::string(path) + "\"");
    return nullptr;
  }
  Object* root = nullptr;
  {
    BuildScope scope(*this);
    root = &(*builder)(*this);
    // Parented before the scope closes, so the hooks already see the final parent. Inside an outer
    // build the hooks wait for that one to close.
    if (parent) root->SetParent(parent);
  }
  return root;
}

void Engine::Destroy(Object& object) {
  if (object.destroyed_) return;
  MarkDestroyed(object);
}

void Engine::MarkDestroyed(Object& o) {
  if (!o.destroyed_) {
    o.destroyed_ = true;
    o.activeInHierarchy_ = false;
    o.MarkDead();
    o.lookups_.clear();
    for (auto& c : o.components_) {
      if (!c->destroyed_) {
        c->destroyed_ = true;
        c->MarkDead();
      }
      // Outside the check above on purpose of effect: routines are stopped even for a component
      // that had been marked earlier.
      scheduler_.StopAll(*c);
    }
  }
  for (auto* ch : o.children_) MarkDestroyed(*ch);
  anyDestroyed_ = true;
}

void Engine::KeepAcrossScenes(Object& object) { object.Root().keptAcrossScenes_ = true; }

void Engine::RemoveRoot(Object* o) { roots_.erase(std::remove(roots_.begin(), roots_.end(), o), roots_.end()); }

void Engine::FlushDestroyed() {
  while (anyDestroyed_) {
    anyDestroyed_ = false;
    // Collect first: the destroy hooks may destroy more, which the next round takes.
    std::vector<Component*> dying;
    for (auto* c : components_)
      if (c->destroyed_) dying.push_back(c);
    for (auto* c : dying) {
      // OnDisable and OnDestroy run only for components whose OnEnable and OnCreate ran. Each flag
      // is cleared before its hook, so the hook cannot be run a second time from within itself.
      if (c->enabledHookRan_) {
        c->enabledHookRan_ = false;
        c->OnDisable();
      }
      if (c->created_) {
        c->created_ = false;
        c->OnDestroy();
      }
      // Stops again what MarkDestroyed stopped, since the two hooks above may have started new
      // routines.
      scheduler_.StopAll(*c);
    }
    // These lists hold raw pointers, so they must all be swept before the owning objects_ and
    // components_ entries are released below.
    std::erase_if(components_, [](Component* c) { return c->destroyed_; });
    std::erase_if(canvases_, [](Component* c) { return c->destroyed_; });
    std::erase_if(audioSources_, [](Component* c) { return c->destroyed_; });
    for (auto& list : hookLists_) std::erase_if(list, [](Component* c) { return c->destroyed_; });
    std::erase_if(pendingStarts_, [](Component* c) { return c->destroyed_; });
    std::erase_if(deferredHooks_, [](Component* c) { return c->destroyed_; });
    for (auto& o : objects_) {
      // Covers components removed singly from a living object; those of a destroyed object are
      // freed along with it.
      if (!o->destroyed_)
        std::erase_if(o->components_, [](const std::unique_ptr<Component>& c) { return c->destroyed_; });
    }
    // Unlink destroyed objects whose parent lives (or roots), then free every destroyed object.
    for (auto& o : objects_) {
      if (o->destroyed_ && (!o->parent_ || !o->parent_->destroyed_)) o->Detach();
    }
    std::erase_if(objects_, [](const std::unique_ptr<Object>& o) { return o->destroyed_; });
  }
}

std::vector<Object*> Engine::AllObjects(bool includeInactive) const {
  std::vector<Object*> out;
  VisitObjects(includeInactive, [&](const Object* o) {
    out.push_back(const_cast<Object*>(o));
    return false;
  });
  return out;
}

size_t Engine::liveObjectCount() const {
  size_t n = 0;
  for (auto& o : objects_) n += !o->destroyed_;
  return n;
}

Object* Engine::Find(std::string_view name) const {
  const Object* found = nullptr;
  size_t slash = name.find('/');
  if (slash != std::string_view::npos) {
    std::string_view first = name.substr(0, slash), rest = name.substr(slash + 1);
    // Kept roots are searched first. For "Menu/Panel/Close" the root must be named "Menu" and
    // "Panel/Close" is sought below it; when that fails, the next root of the same name is tried.
    for (int kept = 1; kept >= 0 && !found; --kept)
      for (Object* r : roots_) {
        if (r->keptAcrossScenes_ != (kept == 1) || r->destroyed_ || !r->activeSelf_ || r->name_ != first) continue;
        Object* o = r->FindChild(rest);
        if (o && o->activeInHierarchy()) {
          found = o;
          break;
        }
      }
  } else {
    // The assignment in the condition yields a non-null pointer, which counts as true and ends the
    // walk at the first match.
    VisitObjects(false, [&](const Object* o) { return o->name_ == name && (found = o); });
  }
  return const_cast<Object*>(found);
}

Object* Engine::FindWithTag(std::string_view tag) const {
  const Object* found = nullptr;
  VisitObjects(false, [&](const Object* o) { return o->tag_ == tag && (found = o); });
  return const_cast<Object*>(found);
}

std::vector<Object*> Engine::FindAllWithTag(std::string_view tag) const {
  std::vector<Object*> out;
  for (auto* o : AllObjects(false))
    if (o->tag_ == tag) out.push_back(o);
  return out;
}

// ---- component hooks ----

void Engine::ComponentAttached(Component& c) {
  components_.push_back(&c);
  if (auto* canvas = dynamic_cast<Canvas*>(&c))
    canvases_.push_back(canvas);
  else if (auto* source = dynamic_cast<AudioSource*>(&c))
    audioSources_.push_back(source);
  c.attachOrder_ = nextAttachOrder_++;
  if (buildDepth_ > 0) {
    c.deferred_ = true;
    deferredHooks_.push_back(&c);
    return;
  }
  // On an inactive object nothing runs yet, not even OnCreate.
  if (c.object_->activeInHierarchy()) RunCreateAndEnable(c);
}

void Engine::EndBuild() {
  if (--buildDepth_ > 0) return;
  // Hooks of everything the build made, in creation order; hooks may open builds of their own.
  std::vector<Component*> batch;
  batch.swap(deferredHooks_);
  // All flags are cleared before the first hook, so a hook that activates another component of the
  // batch can run its hooks early; the loop below then finds them done.
  for (auto* c : batch) c->deferred_ = false;
  for (auto* c : batch) {
    if (!c->destroyed_ && c->object_->activeInHierarchy()) RunCreateAndEnable(*c);
  }
}

// May be called repeatedly for one component: the flags let OnCreate run once and OnEnable once
// per enabling. The destroyed flag is read again after each hook because the hook may have
// destroyed its own component.
void Engine::RunCreateAndEnable(Component& c) {
  if (c.destroyed_) return;
  if (c.deferred_) return;
  if (!c.created_) {
    c.created_ = true;
    c.OnCreate();
    if (c.destroyed_) return;
  }
  // Checked after OnCreate, which may have disabled the component or deactivated its object.
  if (c.enabled_ && !c.enabledHookRan_ && c.object_->activeInHierarchy()) {
    c.enabledHookRan_ = true;
    c.OnEnable();
    if (c.destroyed_) return;
    if (!c.started_ && !c.startQueued_) {
      c.startQueued_ = true;
      pendingStarts_.push_back(&c);
    }
  }
}

void Engine::RunDisable(Component& c) {
  c.enabledHookRan_ = false;
  c.OnDisable();
}

void Engine::RunStarts() {
  // Starts may enable more components; those wait for the next frame.
  std::vector<Component*> batch;
  batch.swap(pendingStarts_);
  std::vector<Component*> started;
  for (auto* c : batch) {
    // Cleared before the tests below, so a component skipped as inactive can be queued again by
    // its next enabling.
    c->startQueued_ = false;
    if (c->destroyed_ || c->started_) continue;
    if (!c->IsActiveAndEnabled()) {
      // Deactivated before its first frame: starts when it next becomes active.
      continue;
    }
    c->started_ = true;
    started.push_back(c);
    c->OnStart();
  }
  // Only started components get per-step and per-frame hooks: they join the hook lists now, in attach order, so
  // that the lists need not be walked past the components of hidden screens that have never started.
  if (started.empty()) return;
  auto attached = [](const Component* a, const Component* b) { return a->attachOrder_ < b->attachOrder_; };
  // Starts can be queued out of attach order, and the merge needs both halves sorted: a list with
  // orders 1, 4, 9 and new starts 7, 2 becomes 1, 2, 4, 7, 9.
  std::sort(started.begin(), started.end(), attached);
  for (auto& list : hookLists_) {
    auto middle = static_cast<std::ptrdiff_t>(list.size());
    list.insert(list.end(), started.begin(), started.end());
    std::inplace_merge(list.begin(), list.begin() + middle, list.end(), attached);
  }
}

template <class F>
void Engine::ForEachLive(int hook, F&& call) {
  std::vector<Component*>& list = hookLists_[hook];
  // One bit per hook: 1 for the physics step, 2 for the frame, 4 for the late frame.
  const uint8_t bit = static_cast<uint8_t>(1 << hook);
  if (hookListStale_[hook]) {
    hookListStale_[hook] = false;
    // Swept before the walk rather than during it, because erasing would shift the indexes in use.
    std::erase_if(list, [bit](Component* c) { return (c->lacksHooks_ & bit) != 0; });
  }
  // The lists change only where components start, before the hooks run; the count is taken first all the same.
  size_t n = list.size();
  for (size_t i = 0; i < n && i < list.size(); ++i) {
    Component* c = list[i];
    // Tested just before each call, so a component disabled or destroyed by an earlier hook in
    // this pass is skipped.
    if (c->started_ && !c->destroyed_ && c->enabled_ && c->object_->activeInHierarchy()) {
      call(*c);
      if (c->lacksHooks_ & bit) hookListStale_[hook] = true;
    }
  }
}

// ---- scenes ----

void Engine::RegisterScene(std::string name, SceneBuilder builder) {
  scenes_.push_back({std::move(name), std::move(builder)});
}

bool Engine::LoadScene(std::string_view name) {
  // With duplicate names the scene registered first wins.
  for (size_t i = 0; i < scenes_.size(); ++i)
    if (scenes_[i].name == name) return LoadScene(static_cast<int>(i));
  log_.Error("No scene named \"" + std::string(name) + "\"");
  return false;
}

bool Engine::LoadScene(int index) {
  if (index < 0 || index >= static_cast<int>(scenes_.size())) {
    log_.Error("No scene at index " + std::to_string(index));
    return false;
  }
  // True means accepted, not yet loaded, when a frame is running. Of several requests in one frame
  // the last valid one wins.
  if (inFrame_)
    pendingScene_ = index;
  else
    DoLoadScene(index);
  return true;
}

void Engine::DoLoadScene(int index) {
  // Left set, it would make every later Tick load the scene again.
  pendingScene_ = -1;
  for (auto* r : std::vector<Object*>(roots_))
    if (!r->keptAcrossScenes_) MarkDestroyed(*r);
  FlushDestroyed();
  // Reset before the builder runs, so that what the builder sets stays.
  environment_ = Environment{};
  sceneIndex_ = index;
  sceneName_ = scenes_[index].name;
  {
    BuildScope scope(*this);
    scenes_[index].builder(*this);
  }
  for (auto& l : sceneLoadedListeners_) l();
}

// ---- the frame ----

int Engine::AddFrameListener(std::function<void()> listener) {
  int id = nextFrameListenerId_++;
  frameListeners_.emplace_back(id, std::move(listener));
  return id;
}

void Engine::RemoveFrameListener(int id) {
  // Only emptied, not erased, because RunFrameListeners may be walking the vector by index.
  for (auto& l : frameListeners_)
    if (l.first == id) l.second = nullptr;
}

void Engine::RunFrameListeners() {
  // Listeners may add or remove listeners; removed ones are skipped and swept afterwards.
  for (size_t i = 0; i < frameListeners_.size(); ++i) {
    // A copy, since the listener may remove itself or grow the vector while it runs. The size is
    // read anew each round, so a listener added here runs in this same frame.
    auto listener = frameListeners_[i].second;
    if (listener) listener();
  }
  std::erase_if(frameListeners_, [](const auto& l) { return !l.second; });
}

void Engine::RunStartsNow() {
  if (!inFrame_) RunStarts();
}

void Engine::Tick(float realSeconds) {
  inFrame_ = true;
  // Counted at the start: hooks in the first Tick read 1.
  ++clock_.frame;
  clock_.realDelta = realSeconds;
  clock_.realTime += realSeconds;
  clock_.gameDelta = realSeconds * clock_.gameSpeed;
  clock_.gameTime += clock_.gameDelta;

  widgets_.HandlePointer();
  RunStarts();

  clock_.physicsAccumulator += clock_.gameDelta;
  int steps = 0;
  const double step = clock_.physicsStep;
  // The small tolerance lets a step run when rounding leaves the sum a hair short. At the default
  // step and normal speed, a 0.04 s frame runs 2 steps and carries about 0.0067 s over; a 0.5 s
  // frame runs 8 and the remaining 0.37 s or so is dropped below.
  while (clock_.physicsAccumulator + 1e-9 >= step && steps < clock_.maxStepsPerFrame) {
    ForEachLive(0, [&](Component& c) { c.OnPhysicsStep(clock_.physicsStep); });
    if (physics_) physics_->Step(clock_.physicsStep);
    clock_.physicsAccumulator -= step;
    ++clock_.physicsSteps;
    ++steps;
  }
  // A frame far longer than the step budget drops the rest rather than falling behind for ever.
  if (clock_.physicsAccumulator > step) clock_.physicsAccumulator = 0;

  ForEachLive(1, [](Component& c) { c.OnFrame(); });
  scheduler_.RunDue(clock_.gameTime, clock_.frame);
  ForEachLive(2, [](Component& c) { c.OnLateFrame(); });
  RunFrameListeners();

  // Flushed while inFrame_ is still set, so a scene load requested by a destroy hook is parked and
  // picked up just below instead of starting inside the flush.
  FlushDestroyed();
  inFrame_ = false;
  if (pendingScene_ >= 0) DoLoadScene(pendingScene_);
  // Comes last, so hooks run by the scene load still see this frame's input.
  input_.EndFrame();
}

}  // namespace engine
