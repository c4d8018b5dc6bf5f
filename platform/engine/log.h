// Diagnostic log: one line per message, fanned out to any number of sinks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Debug, Error };

const char* LogLevelName(LogLevel level);

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  void Info(std::string_view line) { Write(LogLevel::Info, line); }
  void Debug(std::string_view line) { Write(LogLevel::Debug, line); }
  void Error(std::string_view line) { Write(LogLevel::Error, line); }
  /// Every sink gets the line cut to kMaxLineBytes and on one line (control characters written as "\n",
  /// "\x1b"), so that a hostile value echoed into a message can neither flood the log nor forge lines.
  void Write(LogLevel level, std::string_view line);
  static constexpr size_t kMaxLineBytes = 4096;

  /// Returns an id for RemoveSink.
  int AddSink(Sink sink);
  void RemoveSink(int id);

 private:
  std::vector<std::pair<int, Sink>> sinks_;
  int nextId_ = 1;
};

/// Keeps every line written while it lives; what tests read.
class LogCapture {
 public:
  explicit LogCapture(Log& log);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  struct Line {
    LogLevel level;
    std::string text;
  };
  const std::vector<Line>& lines() const { return lines_; }
  /// How many lines equal text exactly (any level).
  int Count(std::string_view text) const;
  int Count(LogLevel level) const;
  /// How many lines contain the fragment.
  int CountContaining(std::string_view fragment) const;
  bool Has(std::string_view text) const { return Count(text) > 0; }
  void Clear() { lines_.clear(); }

 private:
  Log& log_;
  int id_;
  std::vector<Line> lines_;
};

/// Whether a sink that shows `minimum` and above shows a line of `level` (Debug shows everything, Info all
/// but debug lines, Error only errors).
bool Shows(LogLevel minimum, LogLevel level);

/// Sink that writes "[level] text" lines to a C stream (stderr by default).
Log::Sink StreamSink(std::FILE* stream, LogLevel minimum = LogLevel::Info);

struct FileSinkSettings {
  /// bytes the file may hold; the line that would pass it first renames the file to "<path>.1" (replacing an
  /// older one) and starts a fresh file, so the log never takes more than twice this
  uint64_t maxBytes = 1 << 20;
  LogLevel minimum = LogLevel::Info;
};

/// Sink that appends lines to a file, each flushed at once. A file already too big is rotated when the sink
/// opens. A link at the path (or at the rotated file's) is never followed. Returns an empty sink, with
/// `problem` saying why when given, when the file cannot be opened.
Log::Sink FileSink(const std::string& path, FileSinkSettings settings = {}, std::string* problem = nullptr);

/// The line as every sink gets it (see Log::Write).
std::string SafeLogLine(std::string_view line);

}  // namespace engine
