/*
 * Settles how the game is drawn and keeps the choice in the settings store. Each keeper decides in
 * its constructor whether the first frames must be timed; the caller then calls AfterFrame once a
 * frame and applies a value only when one is returned. QualityKeeper goes on polling the store
 * afterwards for a preset chosen elsewhere, while RendererSpeedKeeper is finished after its one
 * measurement.
 */
#include "apps/quality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <variant>

namespace app {

// Tells three cases apart: no entry, a usable preset, and an entry that is present but has no
// quality. `shown` keeps the raw value for the error message, with quotes marking a string.
StoredQuality ReadStoredQuality(engine::SettingsStore& store) {
  StoredQuality s;
  // The whole (small) store, so that a value of the wrong type is seen without the store's own complaint.
  auto all = store.Snapshot();
  auto it = all.find(kQualityKey);
  if (it == all.end()) return s;
  s.present = true;
  if (const int32_t* n = std::get_if<int32_t>(&it->second)) {
    s.quality = engine::QualityFromNumber(*n);
    s.shown = std::to_string(*n);
  } else {
    s.shown = "\"" + std::get<std::string>(it->second) + "\"";
  }
  return s;
}

QualityKeeper::QualityKeeper(engine::Engine& engine, const std::string& commandLine) : engine_(engine) {
  // Read even when the command line decides, because the polling in AfterFrame compares against
  // it. An old stored preset then does not look like a new choice and override the command line.
  lastStored_ = ReadStoredQuality(engine.settings());
  if (auto asked = engine::QualityFromName(commandLine)) {
    current_ = *asked;
  } else if (lastStored_.quality) {
    current_ = *lastStored_.quality;
  } else if (lastStored_.present) {
    Complain(lastStored_);
    current_ = kDefaultQuality;
  } else {
    // First start: draw on the middle preset and time it.
    current_ = engine::Quality::Medium;
    measuring_ = true;
  }
}

void QualityKeeper::Complain(const StoredQuality& s) {
  engine_.log().Error(std::string(kQualityKey) + " holds " + s.shown + ", not 0, 1 or 2; using the " +
                      engine::QualityName(kDefaultQuality) + " quality preset");
}

std::optional<engine::Quality> QualityKeeper::AfterFrame(double frameMs) {
  ++frames_;
  if (measuring_) {
    // The warm-up frames are counted but not sampled, so their times do not affect the result.
    if (frames_ > kWarmUpFrames) samples_.push_back(frameMs);
    if (static_cast<int>(samples_.size()) < kMeasuredFrames) return std::nullopt;
    measuring_ = false;
    std::sort(samples_.begin(), samples_.end());
    // The median, not the mean, so that a few very slow frames do not pull the preset down. For an
    // even count this is the upper of the two middle samples.
    measuredMs_ = samples_[samples_.size() / 2];
    engine::Quality picked = engine::QualityForFrameTime(measuredMs_);
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.1f", measuredMs_);
    engine_.log().Info(std::string("Quality preset ") + engine::QualityName(picked) + ", from the first frames (" + ms +
                       " ms each on medium)");
    // Kept for the next start, unless a preset was chosen meanwhile: then that one wins.
    StoredQuality now = ReadStoredQuality(engine_.settings());
    if (!now.present) {
      engine_.settings().SetInt(kQualityKey, static_cast<int32_t>(picked));
      // Read back so that lastStored_ matches what was just written; otherwise the next poll would
      // take this write for a change.
      now = ReadStoredQuality(engine_.settings());
    } else if (now.quality) {
      picked = *now.quality;
    } else {
      Complain(now);
      picked = kDefaultQuality;
    }
    lastStored_ = now;
    bool changed = picked != current_;
    current_ = picked;
    if (changed) return picked;
    return std::nullopt;
  }
  // The store is looked at only on every kPollFrames-th frame, since a read goes through all its
  // entries.
  if (frames_ % kPollFrames != 0) return std::nullopt;
  StoredQuality now = ReadStoredQuality(engine_.settings());
  if (now == lastStored_) return std::nullopt;
  // Remembered before the value is judged, so a bad entry is complained about once and not at
  // every poll.
  lastStored_ = now;
  engine::Quality wanted = kDefaultQuality;
  if (now.quality)
    wanted = *now.quality;
  else if (now.present)
    Complain(now);
  else
    return std::nullopt;  // deleted: keep drawing as now
  if (wanted == current_) return std::nullopt;
  current_ = wanted;
  return wanted;
}

// An existing entry ends the decision, even an unusable one: that is logged, current_ keeps its
// initial value, and nothing is measured or overwritten. Without an entry, a software renderer's
// name settles it at once, and any other renderer is timed.
RendererSpeedKeeper::RendererSpeedKeeper(engine::Engine& engine, const std::string& rendererName) : engine_(engine) {
  auto all = engine.settings().Snapshot();
  auto it = all.find(kRendererSpeedKey);
  if (it != all.end()) {
    const int32_t* n = std::get_if<int32_t>(&it->second);
    std::optional<engine::RendererSpeed> stored = n ? engine::RendererSpeedFromNumber(*n) : std::nullopt;
    if (stored) {
      current_ = *stored;
    } else {
      std::string shown = n ? std::to_string(*n) : "\"" + std::get<std::string>(it->second) + "\"";
      engine.log().Error(std::string(kRendererSpeedKey) + " holds " + shown +
                         ", not 0 or 1; drawing as for a normal renderer");
    }
    return;
  }
  if (engine::IsSoftwareRenderer(rendererName)) {
    current_ = engine::RendererSpeed::Slow;
    engine.log().Info("Drawing few pixels: " + rendererName + " is a software renderer");
    Store();
    return;
  }
  measuring_ = true;
}

void RendererSpeedKeeper::Store() {
  // A speed stored meanwhile (by another copy of the settings) is left alone.
  if (!engine_.settings().HasKey(kRendererSpeedKey))
    engine_.settings().SetInt(kRendererSpeedKey, static_cast<int32_t>(current_));
}

std::optional<engine::RendererSpeed> RendererSpeedKeeper::AfterFrame(double periodMs) {
  if (!measuring_) return std::nullopt;
  // A period that is not finite or not above zero is dropped, so the measurement lasts until
  // enough good samples have come in.
  if (++frames_ > kWarmUpFrames && std::isfinite(periodMs) && periodMs > 0) samples_.push_back(periodMs);
  if (static_cast<int>(samples_.size()) < kMeasuredFrames) return std::nullopt;
  measuring_ = false;
  std::sort(samples_.begin(), samples_.end());
  double median = samples_[samples_.size() / 2];
  const auto was = current_;
  // A median exactly at kSlowFrameMs still counts as normal.
  current_ = median > kSlowFrameMs ? engine::RendererSpeed::Slow : engine::RendererSpeed::Normal;
  char ms[32];
  std::snprintf(ms, sizeof ms, "%.1f", median);
  engine_.log().Info(std::string("Renderer speed ") + (current_ == engine::RendererSpeed::Slow ? "slow" : "normal") +
                     ", from the first frames (" + ms + " ms each)");
  // Stored before the check for a change, so that a speed equal to the initial one is kept too and
  // the next start need not measure again.
  Store();
  if (current_ == was) return std::nullopt;
  return current_;
}

}  // namespace app
