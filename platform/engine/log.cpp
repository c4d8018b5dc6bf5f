#include "platform/engine/log.h"

#include <cstdio>
#include <memory>

namespace engine {

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Debug: return "debug";
    case LogLevel::Error: return "error";
  }
  return "?";
}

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

Log::Sink StreamSink(std::FILE* stream, LogLevel minimum) {
  return [stream, minimum](LogLevel level, std::string_view text) {
    // Debug lines are chatty; the terminal shows them only when asked.
    if (minimum == LogLevel::Error && level != LogLevel::Error) return;
    if (minimum == LogLevel::Info && level == LogLevel::Debug) return;
    std::fprintf(stream, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(text.size()), text.data());
  };
}

Log::Sink FileSink(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f) return {};
  std::shared_ptr<std::FILE> file(f, [](std::FILE* p) { std::fclose(p); });
  return [file](LogLevel level, std::string_view text) {
    std::fprintf(file.get(), "[%s] %.*s\n", LogLevelName(level), static_cast<int>(text.size()), text.data());
    std::fflush(file.get());
  };
}

}  // namespace engine
