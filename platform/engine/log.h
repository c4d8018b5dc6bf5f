// Diagnostic log: one line per message, fanned out to any number of sinks.
#pragma once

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
  void Write(LogLevel level, std::string_view line);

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

/// Sink that writes "[level] text" lines to a C stream (stderr by default).
Log::Sink StreamSink(std::FILE* stream, LogLevel minimum = LogLevel::Info);

/// Sink that appends lines to a file; returns an empty sink when the file cannot be opened.
Log::Sink FileSink(const std::string& path);

}  // namespace engine
