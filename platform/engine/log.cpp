/*
 * Turns each message into one bounded line and hands it to the registered sinks in the order they
 * were added. Log::Write passes a plain line through untouched and sends any other through
 * SafeLogLine once, so the sinks share one cleaned text. Stream and file sinks then drop lines by
 * level through Shows, while LogCapture stores what it gets. Copies of a file sink share one
 * RotatingFile, which counts the bytes written and rotates before a line would pass the limit.
 */
#include "platform/engine/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

std::string SafeLogLine(std::string_view line) {
  std::string out;
  size_t cut = 0;
  if (line.size() > Log::kMaxLineBytes) {
    // Leaves 64 bytes for the note at the end: a 5000-byte ASCII line is cut at 4032 and ends in
    // "... (968 more bytes cut)".
    cut = Log::kMaxLineBytes - 64;
    // Never in the middle of a UTF-8 letter.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.reserve(cut + 64);
  }
  std::string_view kept = cut ? line.substr(0, cut) : line;
  for (char c : kept) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7f) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += c;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    }
  }
  if (cut) out += "... (" + std::to_string(line.size() - cut) + " more bytes cut)";
  return out;
}

void Log::Write(LogLevel level, std::string_view line) {
  if (sinks_.empty()) return;
  // Nearly every line is short and plain: it goes out as it is.
  bool plain = line.size() <= kMaxLineBytes;
  for (size_t i = 0; plain && i < line.size(); ++i) {
    auto u = static_cast<unsigned char>(line[i]);
    plain = (u >= 0x20 && u != 0x7f) || u == '\t';
  }
  if (plain) {
    // A sink must not add or remove sinks from here, since that changes the vector being walked.
    for (auto& [id, sink] : sinks_) sink(level, line);
    return;
  }
  std::string safe = SafeLogLine(line);
  for (auto& [id, sink] : sinks_) sink(level, safe);
}

int Log::AddSink(Sink sink) {
  sinks_.emplace_back(nextId_, std::move(sink));
  return nextId_++;
}

void Log::RemoveSink(int id) {
  std::erase_if(sinks_, [id](auto& s) { return s.first == id; });
}

LogCapture::LogCapture(Log& log) : log_(log) {
  // The sink holds a pointer to this capture, so the destructor has to remove it and the log must
  // outlive the capture. The text is copied because a view is good only for the call.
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

// Spelled out by case because the enum's order is not one of severity: Debug lies between Info and
// Error, so comparing values would let debug lines into an Info sink.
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

  bool Open(std::string* problem) {
    file_ = OpenNoFollow(path_, O_APPEND, problem);
    if (!file_) return false;
    std::fseek(file_, 0, SEEK_END);
    long at = std::ftell(file_);
    size_ = at > 0 ? static_cast<uint64_t>(at) : 0;
    if (size_ >= maxBytes_) Rotate();
    return file_ != nullptr;
  }

  void Write(LogLevel level, std::string_view text) {
    if (!file_) return;
    // A line never takes more than the whole file may hold.
    if (text.size() + 16 > maxBytes_) text = text.substr(0, maxBytes_ > 16 ? maxBytes_ - 16 : 0);
    // The 4 counts the brackets, the space and the newline. With a limit of 100, a 200-byte text
    // was cut to 84, and an error line then takes 84 + 5 + 4 = 93 bytes.
    uint64_t bytes = text.size() + std::char_traits<char>::length(LogLevelName(level)) + 4;
    if (size_ > 0 && size_ + bytes > maxBytes_) Rotate();
    // Rotate leaves file_ null when the fresh file cannot be opened; lines are dropped from then
    // on.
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
    // Should the rename have failed, O_TRUNC empties the file still at the path, so size_ can
    // start from 0 either way.
    file_ = OpenNoFollow(path_, O_TRUNC, nullptr);
    size_ = 0;
  }

  /// Opens the log for writing; a link at the path, or anything but a plain file, is refused.
  static std::FILE* OpenNoFollow(const std::string& path, int mode, std::string* problem) {
    // O_NONBLOCK keeps the open from hanging on a pipe without a reader. The type is then checked
    // on the descriptor, so the file judged is the one opened.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | mode, 0644);
    struct stat st {};
    std::string why;
    if (fd < 0)
      why = errno == ELOOP ? "it is a link, which the game does not follow" : std::strerror(errno);
    else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
      why = "it is not a plain file";
    if (why.empty()) {
      if (std::FILE* f = ::fdopen(fd, mode == O_APPEND ? "a" : "w")) return f;
      why = std::strerror(errno);
    }
    if (fd >= 0) ::close(fd);
    if (problem) *problem = "\"" + path + "\": " + why;
    return nullptr;
  }

  std::string path_;
  uint64_t maxBytes_;
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace

Log::Sink FileSink(const std::string& path, FileSinkSettings settings, std::string* problem) {
  // A std::function must be copyable, so copies of the sink share the file, which closes with the
  // last of them.
  auto file = std::make_shared<RotatingFile>(path, settings.maxBytes);
  // Test the result before AddSink, which stores it unchecked: calling an empty std::function
  // throws.
  if (!file->Open(problem)) return {};
  return [file, minimum = settings.minimum](LogLevel level, std::string_view text) {
    if (Shows(minimum, level)) file->Write(level, text);
  };
}

}  // namespace engine
