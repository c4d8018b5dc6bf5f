#include "platform/backends/web/web_platform.h"

#include <emscripten.h>

#include <cstdlib>
#include <vector>

#include "platform/backends/desktop/desktop.h"
#include "platform/services/links.h"

// The page's own script keeps its state in window.kaloPage (see apps/web/page.js).

// JavaScript, kept out of the C++ formatter.
// clang-format off
EM_JS(int, kalo_storage_ok, (), { return (window.kaloPage && window.kaloPage.storage && window.kaloPage.storage.ok) ? 1 : 0; });

// The text is allocated on the program's heap and belongs to the caller, who must free it.
// lengthBytesUTF8 leaves out the terminating zero, hence the + 1.
EM_JS(char*, kalo_storage_problem, (), {
  var why = (window.kaloPage && window.kaloPage.storage && window.kaloPage.storage.why) || "no storage";
  var size = lengthBytesUTF8(why) + 1;
  var out = _malloc(size);
  stringToUTF8(why, out, size);
  return out;
});

// The page writes the save folder to IndexedDB (and reports a failure through kalo_flush_failed).
EM_JS(void, kalo_flush_saves, (), {
  if (window.kaloPage && window.kaloPage.flush) window.kaloPage.flush();
});

EM_JS(void, kalo_open_link, (const char* url), {
  window.open(UTF8ToString(url), "_blank", "noopener");
});

// Fills four floats, the acceleration and the screen's angle in degrees, or leaves `out` alone and
// returns 0. `out` is a byte address while HEAPF32 counts floats, so address 64 is index 16.
EM_JS(int, kalo_read_motion, (float* out), {
  var m = window.kaloPage && window.kaloPage.motion;
  if (!m) return 0;
  var angle = 0;
  if (screen.orientation && typeof screen.orientation.angle == "number") angle = screen.orientation.angle;
  else if (typeof window.orientation == "number") angle = window.orientation;
  HEAPF32[out >> 2] = m.x;
  HEAPF32[(out >> 2) + 1] = m.y;
  HEAPF32[(out >> 2) + 2] = m.z;
  HEAPF32[(out >> 2) + 3] = angle;
  return 1;
});

EM_JS(void, kalo_request_motion, (), {
  if (window.kaloPage && window.kaloPage.requestMotion) window.kaloPage.requestMotion();
});

EM_JS(void, kalo_publish_state, (), {
  window.kalo = window.kalo || {};
  window.kalo.state = function() {
    // The pointer is turned into a JavaScript string at once, because the next call overwrites the
    // buffer behind it.
    var text = UTF8ToString(_kalo_state_json());
    return JSON.parse(text);
  };
});

EM_JS(int, kalo_sound_blocked, (), { return (window.kaloPage && window.kaloPage.soundBlocked) ? 1 : 0; });

EM_JS(double, kalo_pixel_ratio, (), { return window.devicePixelRatio || 1; });

EM_JS(void, kalo_safe_insets, (float* out), {
  var probe = window.kaloPage && window.kaloPage.safeInsets && window.kaloPage.safeInsets();
  var v = probe || [0, 0, 0, 0];
  for (var i = 0; i < 4; i++) HEAPF32[(out >> 2) + i] = v[i] || 0;
});

EM_JS(void, kalo_start_failed, (), {
  if (window.kaloPage && window.kaloPage.onStartFailed) window.kaloPage.onStartFailed();
});

EM_JS(void, kalo_start_progress, (double fraction), {
  if (window.kaloPage && window.kaloPage.onStartProgress) window.kaloPage.onStartProgress(fraction);
});

EM_JS(void, kalo_first_frame, (), {
  if (window.kaloPage && window.kaloPage.onFirstFrame) window.kaloPage.onFirstFrame();
});
// clang-format on

extern "C" void kalo_web_keep_helpers();

namespace engine::web {

namespace {

Log* flushLog = nullptr;
/// Why the page's last flush failed; empty while flushes land.
std::string flushProblem;
std::function<std::string()> stateFunction;
// Backs the pointer that kalo_state_json returns, which holds until the next call.
std::string stateText;

/// Passes everything to the store it wraps, and adds the page's flush problem to the store's own reason.
class PageWatchedStore : public SettingsStore {
 public:
  explicit PageWatchedStore(std::unique_ptr<SettingsStore> store) : store_(std::move(store)) {}
  int32_t GetInt(std::string_view key, int32_t def) override { return store_->GetInt(key, def); }
  std::string GetString(std::string_view key, std::string_view def) override { return store_->GetString(key, def); }
  bool HasKey(std::string_view key) override { return store_->HasKey(key); }
  bool SetInt(std::string_view key, int32_t value) override { return store_->SetInt(key, value); }
  bool SetString(std::string_view key, std::string_view value) override { return store_->SetString(key, value); }
  bool DeleteKey(std::string_view key) override { return store_->DeleteKey(key); }
  bool DeleteAll() override { return store_->DeleteAll(); }
  Values Snapshot() override { return store_->Snapshot(); }
  std::string notSavingReason() const override {
    std::string own = store_->notSavingReason();
    return own.empty() ? flushProblem : own;
  }
  std::string saveNotice() const override { return store_->saveNotice(); }
  void KeepBeforeReplacing(std::string_view key) override { store_->KeepBeforeReplacing(key); }

 protected:
  // The wrapped store's batches are opened through SettingsBatch, its public door to them.
  void BeginBatch() override { batches_.push_back(std::make_unique<SettingsBatch>(*store_)); }
  bool CommitBatch() override {
    if (batches_.empty()) return false;
    std::unique_ptr<SettingsBatch> batch = std::move(batches_.back());
    batches_.pop_back();
    return batch->Commit();
  }
  void RollbackBatch() override {
    if (!batches_.empty()) batches_.pop_back();  // a batch not committed rolls back as it goes
  }

 private:
  std::unique_ptr<SettingsStore> store_;
  std::vector<std::unique_ptr<SettingsBatch>> batches_;
};

/// PNG encoding where no worker thread may start: done at once, answered on the next frame.
class InlinePngEncoder : public PngEncoder {
 public:
  // A null picture still gets its answer: `done` receives no bytes.
  void Encode(std::shared_ptr<const Picture> picture, std::function<void(std::vector<uint8_t>)> done) override {
    ready_.push_back({picture ? EncodePng(*picture) : std::vector<uint8_t>{}, std::move(done)});
  }
  void Deliver() {
    // The queue is emptied before the callbacks run, so one that encodes again adds to a fresh
    // list for the next delivery instead of the list being walked.
    auto ready = std::move(ready_);
    ready_.clear();
    for (auto& [bytes, done] : ready)
      if (done) done(std::move(bytes));
  }

 private:
  std::vector<std::pair<std::vector<uint8_t>, std::function<void(std::vector<uint8_t>)>>> ready_;
};

/// Opens each link in a new tab.
class TabLinkOpener : public LinkOpener {
 public:
  explicit TabLinkOpener(Log& log) : log_(log) {}
  void Open(const std::string& url) override {
    log_.Info("Opening link " + url);
    kalo_open_link(url.c_str());
  }

 private:
  Log& log_;
};

}  // namespace

bool StorageAvailable(std::string* why) {
  if (kalo_storage_ok()) return true;
  if (why) {
    char* text = kalo_storage_problem();
    *why = text;
    std::free(text);
  }
  return false;
}

void FlushSaves(Log& log) {
  flushLog = &log;
  kalo_flush_saves();
}

std::unique_ptr<SettingsStore> WatchedByThePage(std::unique_ptr<SettingsStore> store) {
  return std::make_unique<PageWatchedStore>(std::move(store));
}

void ReportStartFailed() { kalo_start_failed(); }

void InstallWebServices(Engine& engine, bool openLinks) {
  kalo_web_keep_helpers();
  auto* encoder = static_cast<InlinePngEncoder*>(&engine.SetService<PngEncoder>(std::make_unique<InlinePngEncoder>()));
  engine.AddFrameListener([encoder] { encoder->Deliver(); });
  if (!openLinks) return;
  engine.SetService<LinkOpener>(std::make_unique<TabLinkOpener>(engine.log()));
}

bool ReadTilt(Vec3& gravity) {
  float m[4] = {0, 0, 0, 0};
  if (!kalo_read_motion(m)) return false;
  // The browser gives the device's push against gravity in m/s² along its upright axes.
  constexpr float kG = 9.80665f;
  // The signs flip because the reading is the push against gravity: a phone lying face up reads z
  // = +9.8, which becomes about -1 g, into the screen.
  gravity = GravityOnScreen({-m[0] / kG, -m[1] / kG, -m[2] / kG}, static_cast<int>(m[3]));
  return true;
}

void RequestMotionPermission() { kalo_request_motion(); }

void PublishState(std::function<std::string()> state) {
  // Stored before the page can call it; a later PublishState replaces it.
  stateFunction = std::move(state);
  kalo_publish_state();
}

double PixelRatio() { return kalo_pixel_ratio(); }

bool SoundBlocked() { return kalo_sound_blocked() != 0; }

ScreenInsets SafeInsets() {
  float v[4] = {0, 0, 0, 0};
  kalo_safe_insets(v);
  return {v[0], v[1], v[2], v[3]};
}

void ReportStartProgress(double fraction) { kalo_start_progress(fraction); }

void ReportFirstFrame() { kalo_first_frame(); }

}  // namespace engine::web

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* kalo_state_json() {
  using namespace engine::web;
  // Without a state function the answer is an empty object, which the page's JSON.parse still
  // accepts.
  stateText = stateFunction ? stateFunction() : std::string("{}");
  return stateText.c_str();
}

/// The page's report that a flush to IndexedDB failed (a full quota, an aborted or unanswered one), in the
/// player's words; the page says it again only when the reason changes.
EMSCRIPTEN_KEEPALIVE void kalo_flush_failed(const char* why) {
  using namespace engine::web;
  flushProblem = why && *why ? why : "the browser's storage refuses the save";
  if (flushLog)
    flushLog->Error("Progress cannot be saved in this browser's storage (" + flushProblem +
                    "); the game goes on and keeps this run's progress in memory");
}

/// The page's report that a flush landed after failing: the browser's storage holds the whole save again.
EMSCRIPTEN_KEEPALIVE void kalo_flush_saved() {
  using namespace engine::web;
  if (flushProblem.empty()) return;
  flushProblem.clear();
  if (flushLog) flushLog->Info("Progress is being saved in this browser's storage again");
}

}  // extern "C"
