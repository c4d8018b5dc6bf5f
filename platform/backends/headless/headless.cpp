#include "platform/backends/headless/headless.h"

namespace engine {

uint64_t HeadlessBackend::RunFrames(uint64_t frames, const std::function<bool()>& until) {
  uint64_t n = 0;
  while (n < frames && !engine_.requests().quit) {
    if (until && until()) break;
    Frame();
    ++n;
  }
  return n;
}

uint64_t HeadlessBackend::RunGameSeconds(double seconds, const std::function<bool()>& until) {
  double end = engine_.clock().gameTime + seconds;
  uint64_t n = 0;
  // A paused game would never reach the end; the frame cap keeps such a run finite.
  uint64_t cap = static_cast<uint64_t>(seconds / settings_.frameSeconds) * 4 + 16;
  while (engine_.clock().gameTime + 1e-9 < end && !engine_.requests().quit && n < cap) {
    if (until && until()) break;
    Frame();
    ++n;
  }
  return n;
}

}  // namespace engine
