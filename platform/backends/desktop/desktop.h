// Desktop services shared by the window and headless backends: the system's link opener, a PNG encoder
// on a worker thread and the measure of text in the game's font.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine.h"

namespace engine {

/// Opens a web address with the desktop's opener (xdg-open), as one argument, without a shell; does not wait.
class DesktopLinkOpener {
 public:
  explicit DesktopLinkOpener(Log& log) : log_(log) {}
  ~DesktopLinkOpener();
  void Open(const std::string& url);
  /// Collects openers that have finished.
  void Reap();

 private:
  Log& log_;
  std::vector<int> children_;
};

/// Encodes on one worker thread; answers are handed back on the main thread by Deliver().
class ThreadedPngEncoder : public PngEncoder {
 public:
  ThreadedPngEncoder();
  ~ThreadedPngEncoder() override;
  void Encode(std::shared_ptr<const Picture> picture, std::function<void(std::vector<uint8_t>)> done) override;
  /// Runs the callbacks of finished jobs (call once per frame on the main thread).
  void Deliver();
  /// Waits until every job handed in so far has finished (shutdown, tests).
  void Flush();

 private:
  struct Job {
    std::shared_ptr<const Picture> picture;
    std::function<void(std::vector<uint8_t>)> done;
    std::vector<uint8_t> bytes;
  };
  void Work();
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> todo_;
  std::deque<Job> finished_;
  int busy_ = 0;
  bool stop_ = false;
  std::thread worker_;
};

/// Encodes a picture as PNG on the calling thread (empty on failure).
std::vector<uint8_t> EncodePng(const Picture& picture);

/// Installs the encoder as the engine's PngEncoder service (delivering each frame), a TextMeasure of the
/// game's font files (unless one is installed) and, with openLinks, hands the game's links to the desktop's
/// opener each frame.
void InstallDesktopServices(Engine& engine, bool openLinks);

}  // namespace engine
