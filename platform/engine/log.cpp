/*
 * Passes log lines to registered sinks and builds the sinks that write to a C stream or a
 * size-limited file. Log::Write hands a line to the callbacks, and the stream and file sinks
 * filter it through Shows before printing "[level] text". LogCapture registers a callback for as
 * long as it lives and filters nothing.
 */
#include "platform/engine/log.h"

#include <cstdio>
#include <memory>
#include <string>

namespace engine {

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Debug:
      return "debug";
    case LogLevel::Error:
      return "error";
  }
  return "?";
}

// Sinks run in the order they were added. They must not add or remove sinks on this log, because
// the vector is being iterated.
void Log::Write(LogLevel level, std::string_view line) {
  for (auto& [id, sink] : sinks_) sink(level, line);
}

int Log::AddSink(Sink sink) {
  sinks_.emplace_back(nextId_, std::move(sink));
  return nextId_++;
}

void Log::RemoveSink(int id) {
  std::erase_if(sinks_, [id](auto& s) { return s.first == id; });
}

// The callback holds this, so the log must outlive the capture, whose destructor removes the sink.
LogCapture::LogCapture(Log& log) : log_(log) {
  id_ = log_.AddSink([this](LogLevel level, std::string_view text) { lines_.push_back({level, std::string(text)}); });
}

LogCapture::~LogCapture() { log_.RemoveSink(id_); }

int LogCapture::Count(std::string_view text) const {
  int n = 0;
  for (auto& l : lines_) n += l.text == text;
  return n;
}

int LogCapture::Count(LogLevel level) const {
  int n = 0;
  for (auto& l : lines_) n += l.level == level;
  return n;
}

int LogCapture::CountContaining(std::string_view fragment) const {
  int n = 0;
  for (auto& l : lines_) n += l.text.find(fragment) != std::string::npos;
  return n;
}

// The enum order (Info, Debug, Error) is not an order of severity, so levels cannot be compared as
// numbers.
bool Shows(LogLevel minimum, LogLevel level) {
  switch (minimum) {
    case LogLevel::Debug:
      return true;
    case LogLevel::Info:
      return level != LogLevel::Debug;
    case LogLevel::Error:
      return level == LogLevel::Error;
  }
  return true;
}

Log::Sink StreamSink(std::FILE* stream, LogLevel minimum) {
  return [stream, minimum](LogLevel level, std::string_view text) {
    // Debug lines are chatty; the terminal shows them only when asked.
    if (!Shows(minimum, level)) return;
    std::fprintf(stream, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(text.size()), text.data());
  };
}

namespace {

/// The log file and its one rotated predecessor.
class RotatingFile {
 public:
  RotatingFile(std::string path, uint64_t maxBytes) : path_(std::move(path)), maxBytes_(maxBytes) {}
  ~RotatingFile() {
    if (file_) std::fclose(file_);
  }

  bool Open() {
    file_ = std::fopen(path_.c_str(), "a");
    if (!file_) return false;
    std::fseek(file_, 0, SEEK_END);
    long at = std::ftell(file_);
    size_ = at > 0 ? static_cast<uint64_t>(at) : 0;
    if (size_ >= maxBytes_) Rotate();
    return file_ != nullptr;
  }

  void Write(LogLevel level, std::string_view text) {
    if (!file_) return;
    // Four extra bytes cover the brackets, the space and the newline: "hi" at Info counts 2 + 4 +
    // 4 = 10.
    uint64_t bytes = text.size() + std::char_traits<char>::length(LogLevelName(level)) + 4;
    // An empty file takes even a line longer than the limit, since rotating would gain no room.
    if (size_ > 0 && size_ + bytes > maxBytes_) Rotate();
    // Rotate leaves file_ null when the fresh file cannot be opened; later lines are then dropped.
    if (!file_) return;
    std::fprintf(file_, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(text.size()), text.data());
    std::fflush(file_);
    size_ += bytes;
  }

 private:
  void Rotate() {
    std::fclose(file_);
    std::string old = path_ + ".1";
    std::remove(old.c_str());
    std::rename(path_.c_str(), old.c_str());
    file_ = std::fopen(path_.c_str(), "w");
    size_ = 0;
  }

  std::string path_;
  uint64_t maxBytes_;
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace

Log::Sink FileSink(const std::string& path, FileSinkSettings settings) {
  // std::function needs a copyable callable, so copies of the sink share one file and one size
  // count; the file closes when the last copy goes.
  auto file = std::make_shared<RotatingFile>(path, settings.maxBytes);
  if (!file->Open()) return {};
  return [file, minimum = settings.minimum](LogLevel level, std::string_view text) {
    if (Shows(minimum, level)) file->Write(level, text);
  };
}

}  // namespace engine
