/*
 * Saves pictures as PNG files through background jobs. Write queues a job that calls WritePng and
 * records its outcome as a Result, which the caller later collects with TakeResults. WritePng can
 * also be called directly and then does the work on the calling thread.
 */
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
  // The file is closed even after a short write, and a failed close counts as a failure because
  // buffered bytes are written out there.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    if (error) *error = std::strerror(errno ? errno : EIO);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

void ScreenshotWriter::Write(std::string path, std::shared_ptr<const Picture> picture) {
  // The job owns the path and a share of the picture, so the caller may let go of both at once.
  jobs_.Run([path = std::move(path), picture = std::move(picture)] {
    Result r;
    r.path = path;
    r.ok = picture && WritePng(path, *picture, &r.error);
    if (!picture) r.error = "no picture to write";
    return r;
  });
}

std::vector<ScreenshotWriter::Result> ScreenshotWriter::TakeResults() { return jobs_.Take(); }

void ScreenshotWriter::WaitIdle() { jobs_.WaitIdle(); }

}  // namespace engine
