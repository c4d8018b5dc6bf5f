#include "platform/backends/sdl/screenshot_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/backends/desktop/desktop.h"

namespace engine {

bool WritePng(const std::string& path, const Picture& picture, std::string* error) {
  std::vector<uint8_t> png = EncodePng(picture);
  if (png.empty()) {
    if (error) *error = "the picture cannot be encoded as PNG";
    return false;
  }
  // Written beside the target and renamed, so that a reader never sees half a file.
  std::string temp = path + ".part";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    if (error) *error = std::strerror(errno ? errno : EIO);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

ScreenshotWriter::~ScreenshotWriter() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void ScreenshotWriter::Write(std::string path, std::shared_ptr<const Picture> picture) {
  if (!kWorkerThreads) {
    Result r;
    r.path = path;
    r.ok = picture && WritePng(path, *picture, &r.error);
    if (!picture) r.error = "no picture to write";
    results_.push_back(std::move(r));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back({std::move(path), std::move(picture)});
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
  }
  wake_.notify_one();
}

std::vector<ScreenshotWriter::Result> ScreenshotWriter::TakeResults() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Result> out;
  out.swap(results_);
  return out;
}

void ScreenshotWriter::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void ScreenshotWriter::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping with nothing left to write
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    Result r;
    r.path = job.path;
    r.ok = job.picture && WritePng(job.path, *job.picture, &r.error);
    if (!job.picture) r.error = "no picture to write";
    lock.lock();
    results_.push_back(std::move(r));
    busy_ = false;
    idle_.notify_all();
  }
}

}  // namespace engine
