// Encodes frames as PNG files on a worker thread (started with the first file), so that the frame loop never
// waits for the encoder. A build without threads writes each file at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/backends/desktop/background_jobs.h"
#include "platform/engine/resources.h"

namespace engine {

class ScreenshotWriter {
 public:
  struct Result {
    std::string path;
    bool ok = false;
    std::string error;  ///< why the file could not be written
  };

  /// Queues a picture (rows from the top) to be written to path as PNG.
  void Write(std::string path, std::shared_ptr<const Picture> picture);
  /// Files finished since the last call.
  std::vector<Result> TakeResults();
  /// Waits until every queued file is written (for a program about to exit, never inside a frame).
  void WaitIdle();

 private:
  BackgroundJobs<Result> jobs_;  // finishes every queued file before the writer goes
};

/// Encodes and writes one PNG file at once (the worker's job); false with a reason when it cannot.
bool WritePng(const std::string& path, const Picture& picture, std::string* error);

}  // namespace engine
