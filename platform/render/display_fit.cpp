#include "platform/render/display_fit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace engine {

bool IsSoftwareRenderer(std::string_view rendererName) {
  std::string name(rendererName);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"llvmpipe", "softpipe", "swiftshader", "lavapipe", "software"})
    if (name.find(word) != std::string::npos) return true;
  return false;
}

std::optional<RendererSpeed> RendererSpeedFromNumber(long long number) {
  if (number < 0 || number > 1) return std::nullopt;
  return static_cast<RendererSpeed>(number);
}

double CanvasPixelRatio(const CanvasFacts& f) {
  double device = std::isfinite(f.deviceRatio) && f.deviceRatio > 0 ? f.deviceRatio : 1.0;
  double shortSide = std::min(f.cssWidth, f.cssHeight);
  if (!std::isfinite(shortSide) || shortSide <= 0) shortSide = 0;
  double ratio = device;
  if (shortSide > 0 && shortSide <= kPhoneShortSideCss) ratio = std::min(ratio, kPhoneRatioCeiling);
  if (f.speed == RendererSpeed::Slow) {
    ratio = std::min(ratio, 1.0);
    if (shortSide > 0) ratio = std::min(ratio, kSlowShortSideLines / shortSide);
  }
  // A device that asks for fewer pixels than CSS ones (a zoomed-out page) keeps its own ratio.
  return std::max(ratio, std::min(device, kMinCanvasRatio));
}

RenderScaleGovernor::RenderScaleGovernor(Settings settings) : settings_(std::move(settings)) {
  if (settings_.steps.empty()) settings_.steps = {1.0f};
}

void RenderScaleGovernor::Reset() {
  step_ = 0;
  window_.clear();
  windowSum_ = 0;
  skip_ = settings_.settleFrames;
  judgedMs_ = 0;
  sinceUpMs_ = 1e30;
  holdUpMs_ = 0;
  bounces_ = 0;
}

bool RenderScaleGovernor::AfterFrame(double frameMs) {
  if (!std::isfinite(frameMs) || frameMs <= 0) return false;
  sinceUpMs_ += frameMs;
  holdUpMs_ = std::max(0.0, holdUpMs_ - frameMs);
  if (skip_ > 0) {
    --skip_;
    return false;
  }
  window_.push_back(frameMs);
  windowSum_ += frameMs;
  if (windowSum_ < settings_.windowMs || static_cast<int>(window_.size()) < settings_.minWindowFrames) return false;

  std::nth_element(window_.begin(), window_.begin() + window_.size() / 2, window_.end());
  judgedMs_ = window_[window_.size() / 2];
  window_.clear();
  windowSum_ = 0;

  const int last = static_cast<int>(settings_.steps.size()) - 1;
  int next = step_;
  if (judgedMs_ > settings_.targetMs && step_ < last) {
    // Far too slow goes down several steps at once: as far as the pixels alone would need (the rest of the
    // frame does not shrink with them, so this never goes too far).
    next = step_ + 1;
    const float now = settings_.steps[step_];
    while (next < last) {
      const float s = settings_.steps[next] / now;
      if (judgedMs_ * s * s <= settings_.targetMs) break;
      ++next;
    }
    // Stepped up one or two windows ago and too slow already: that step does not fit this scene, and is
    // tried again later each time it fails.
    if (sinceUpMs_ <= 2.5 * settings_.windowMs) {
      holdUpMs_ = settings_.holdAfterBounceMs * static_cast<double>(1 << std::min(bounces_, 4));
      ++bounces_;
    }
  } else if (judgedMs_ < settings_.targetMs * settings_.upShare && step_ > 0 && holdUpMs_ <= 0) {
    next = step_ - 1;
    sinceUpMs_ = 0;
  }
  if (next == step_) return false;
  step_ = next;
  skip_ = settings_.settleFrames;
  return true;
}

}  // namespace engine
