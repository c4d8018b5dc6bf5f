// Encodes frames as PNG files on a worker thread, so that the frame loop never waits for the encoder.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class ScreenshotWriter {
 public:
  struct Result {
    std::string path;
    bool ok = false;
    std::string error;  ///< why the file could not be written
  };

  ScreenshotWriter();
  /// Finishes every queued file first.
  ~ScreenshotWriter();
  ScreenshotWriter(const ScreenshotWriter&) = delete;
  ScreenshotWriter& operator=(const ScreenshotWriter&) = delete;

  /// Queues RGBA8 pixels (rows from the top) to be written to path.
  void Write(std::string path, int width, int height, std::vector<uint8_t> rgba);
  /// Files finished since the last call.
  std::vector<Result> TakeResults();
  /// Waits until every queued file is written (for a program about to exit, never inside a frame).
  void WaitIdle();

 private:
  struct Job {
    std::string path;
    int width, height;
    std::vector<uint8_t> rgba;
  };
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Job> jobs_;
  std::vector<Result> results_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread worker_;
};

/// Encodes and writes one PNG file at once (the worker's job); false with a reason when it cannot.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string* error);

}  // namespace engine
