/*
 * Drives a concrete backend through one frame in a fixed order and repeats that in Run until a
 * frame returns false. Screen requests are answered between Draw and Present, while the picture is
 * the one just drawn. The limits are checked last, so the frame that reaches one is still shown.
 */
#include "platform/backends/backend.h"

#include <chrono>
#include <ctime>
#include <vector>

#include "platform/services/links.h"

namespace engine {

namespace {

// Counts only the time this thread spends running, so a tick that waits shows more wall time than
// CPU time.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

}  // namespace

bool Backend::Frame() {
  float seconds = 0;
  if (!BeginFrame(seconds)) return false;
  if (beforeTick) beforeTick(engine_);

  if (timeTicks_) {
    double cpu0 = ThreadCpuMs();
    auto t0 = std::chrono::steady_clock::now();
    engine_.Tick(seconds);
    lastTick_ = {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
                 ThreadCpuMs() - cpu0};
  } else {
    engine_.Tick(seconds);
  }

  PlayAudio();
  DeliverLinks(engine_, [this](const std::string& url) { OpenLink(url); });
  Draw();
  AnswerScreenRequests();
  if (!Present()) return false;

  const Clock& clock = engine_.clock();
  if (limits_.frames && clock.frame >= limits_.frames) return false;
  // The small slack absorbs rounding: many added steps of 1/60 may end just below a whole second,
  // which would cost one more frame.
  if (limits_.gameSeconds >= 0 && clock.gameTime + 1e-9 >= limits_.gameSeconds) return false;
  return !engine_.requests().quit;
}

int Backend::Run() {
  while (Frame()) {
  }
  return exitStatus_;
}

void Backend::OpenLink(const std::string& url) {
  if (auto* opener = engine_.Service<LinkOpener>())
    opener->Open(url);
  else
    engine_.log().Info("Would open link " + url);
}

void Backend::AnswerScreenRequests() {
  PlatformRequests& req = engine_.requests();
  // Taken first: whatever answers them may ask for the next frame's.
  std::vector<std::string> screenshots = std::move(req.screenshots);
  std::vector<CaptureCallback> captures = std::move(req.captures);
  // A moved-from vector has no guaranteed content; clearing makes it surely empty for new
  // requests.
  req.screenshots.clear();
  req.captures.clear();
  if (screenshots.empty() && captures.empty()) return;
  std::shared_ptr<const Picture> screen = ReadScreen();
  if (screen)
    for (const std::string& path : screenshots) SaveScreenshot(path, screen);
  for (auto& answer : captures)
    if (answer) answer(screen);
}

}  // namespace engine
