// Desktop services shared by the window and headless backends: the system's link opener, a PNG encoder
// on a worker thread and the measure of text in the game's font.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backends/desktop/background_jobs.h"
#include "platform/engine/engine.h"
#include "platform/services/links.h"

namespace engine {

/// Opens a web address with the desktop's opener (xdg-open), as one argument, without a shell; does not wait.
class DesktopLinkOpener : public LinkOpener {
 public:
  explicit DesktopLinkOpener(Log& log) : log_(log) {}
  ~DesktopLinkOpener() override;
  void Open(const std::string& url) override;
  /// Collects openers that have finished.
  void Reap();

 private:
  Log& log_;
  std::vector<int> children_;
};

/// Encodes on one worker thread, started with the first job; answers are handed back on the main thread by
/// Deliver().
class ThreadedPngEncoder : public PngEncoder {
 public:
  void Encode(std::shared_ptr<const Picture> picture, std::function<void(std::vector<uint8_t>)> done) override;
  /// Runs the callbacks of finished jobs (call once per frame on the main thread).
  void Deliver();
  /// Waits until every job handed in so far has finished (shutdown, tests).
  void Flush();

 private:
  struct Answer {
    std::function<void(std::vector<uint8_t>)> done;
    std::vector<uint8_t> bytes;
  };
  BackgroundJobs<Answer> jobs_;
};

/// One running game per data folder: an exclusive lock (flock) on "<folder>/kalo.lock" held for the life of
/// the process and released by the system however the process ends, so a killed game never leaves it stuck.
class DataFolderLock {
 public:
  enum class State {
    Held,        ///< this process holds the folder
    InUse,       ///< another running process holds it
    NoLockFile,  ///< the lock file cannot be made (a read-only folder, where nothing is saved anyway)
    Planted,     ///< a link or something other than a plain file lies at the lock's name: never followed
  };
  /// Tries once, without waiting. `detail` says who holds it, or why there is no lock file.
  static std::unique_ptr<DataFolderLock> Acquire(const std::string& folder, State& state, std::string& detail);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_;
};

/// Encodes a picture as PNG on the calling thread (empty on failure).
std::vector<uint8_t> EncodePng(const Picture& picture);

/// Installs the encoder as the engine's PngEncoder service (delivering each frame), a TextMeasure of the
/// game's font files (unless one is installed) and, with openLinks, the desktop's opener as the LinkOpener
/// that the backend hands the game's links to.
void InstallDesktopServices(Engine& engine, bool openLinks);

}  // namespace engine
