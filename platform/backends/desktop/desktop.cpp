/*
 * Provides the desktop's services: links opened through xdg-open, a lock that gives one process a
 * data folder, and PNG encoding off the main thread. InstallDesktopServices registers the encoder,
 * a text measure if there is none yet and, on request, the link opener; the folder lock is
 * acquired separately. A picture goes from Encode to the background job, and its bytes wait there
 * until the frame listener calls Deliver, which runs the callback.
 */
#include "platform/backends/desktop/desktop.h"

#include <fcntl.h>
#include <spawn.h>
#include <stb_image_write.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/backends/desktop/font_measure.h"

// POSIX leaves it to the program to declare this; the link opener's child gets its environment
// from it.
extern char** environ;

namespace engine {

// This last sweep does not wait: a child that is still running is left to go on.
DesktopLinkOpener::~DesktopLinkOpener() { Reap(); }

void DesktopLinkOpener::Open(const std::string& url) {
  Reap();
#if defined(__EMSCRIPTEN__)
  log_.Error("Cannot open \"" + url + "\": no link opener here");  // the browser build opens links itself
#else
  // The address travels as a single argument vector entry: nothing in it is interpreted by a shell.
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH and returns an error number itself instead of setting errno.
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    log_.Error("Cannot open \"" + url + "\": no desktop link opener (xdg-open) found");
    return;
  }
  log_.Info("Opening link " + url);
  // Kept so that Reap can collect the exit status; an ended child stays a zombie until then.
  children_.push_back(pid);
#endif
}

void DesktopLinkOpener::Reap() {
  // With WNOHANG, waitpid gives 0 while the child still runs, so it stays listed; its pid (ended)
  // or -1 (nothing to wait for) drops it.
  std::erase_if(children_, [](int pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

// The lock belongs to the open file, not to the file's existence, so a kalo.lock left by a crash
// blocks nobody. O_CLOEXEC keeps a spawned program from inheriting the descriptor and holding the
// lock after the game ends; O_NONBLOCK keeps the open from hanging on a special file.
std::unique_ptr<DataFolderLock> DataFolderLock::Acquire(const std::string& folder, State& state, std::string& detail) {
  std::string path = folder + "/kalo.lock";
  // A link planted at the lock's name would have the pid written through it into whatever it names.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  struct stat st {};
  if (fd < 0 && (errno == ELOOP || errno == EISDIR)) {
    state = State::Planted;
    detail = "\"" + path + "\" is " + (errno == ELOOP ? "a link, which the game does not follow" : "a directory");
    return nullptr;
  }
  if (fd < 0) {
    state = State::NoLockFile;
    detail = path + ": " + std::strerror(errno);
    return nullptr;
  }
  // Asks about the open descriptor, not the path, so the file checked is the very one that gets
  // locked.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    state = State::Planted;
    detail = "\"" + path + "\" is " + (S_ISDIR(st.st_mode) ? "a directory" : "not a plain file");
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, because pread and close may overwrite errno.
    int err = errno;
    char buf[32] = {};
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    ::close(fd);
    // Only EWOULDBLOCK means that someone else holds the lock; other errors mean that locking
    // itself failed.
    if (err != EWOULDBLOCK) {
      state = State::NoLockFile;
      detail = path + ": " + std::strerror(err);
      return nullptr;
    }
    state = State::InUse;
    std::string pid = n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    detail = pid.empty() ? "another process" : "process " + pid;
    return nullptr;
  }
  // Who holds it, for the message the next copy prints.
  std::string pid = std::to_string(::getpid()) + "\n";
  // Emptied first, or a shorter pid would leave an old tail: "99\n" over "12345\n" would read
  // "99\n45\n".
  if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    // The lock is what matters; a missing pid only makes the other copy's message vaguer.
  }
  state = State::Held;
  return std::unique_ptr<DataFolderLock>(new DataFolderLock(fd));
}

// Closing releases the lock. The file stays: were it removed, two processes could each lock a
// different file of that name.
DataFolderLock::~DataFolderLock() { ::close(fd_); }

// Returns no bytes when the size or channel count is unusable, the pixels are too few or the
// encoding fails.
std::vector<uint8_t> EncodePng(const Picture& p) {
  std::vector<uint8_t> out;
  const int ch = p.channels;
  if (p.width <= 0 || p.height <= 0 || (ch != 3 && ch != 4) ||
      p.rgba.size() < static_cast<size_t>(p.width) * p.height * ch)
    return out;
  auto sink = [](void* ctx, void* data, int size) {
    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
    auto* b = static_cast<uint8_t*>(data);
    v->insert(v->end(), b, b + size);
  };
  if (!stbi_write_png_to_func(sink, &out, p.width, p.height, ch, p.rgba.data(), p.width * ch)) out.clear();
  return out;
}

void ThreadedPngEncoder::Encode(std::shared_ptr<const Picture> picture,
                                std::function<void(std::vector<uint8_t>)> done) {
  // The job shares ownership of the picture, so the caller may drop its own reference. The
  // callback only travels through the job; a null picture ends in empty bytes, like a failed
  // encoding.
  jobs_.Run([picture = std::move(picture), done = std::move(done)]() mutable {
    return Answer{std::move(done), picture ? EncodePng(*picture) : std::vector<uint8_t>{}};
  });
}

void ThreadedPngEncoder::Deliver() {
  // Take has released the queue's lock by the time the callbacks run, so a callback may call
  // Encode again.
  for (Answer& answer : jobs_.Take())
    if (answer.done) answer.done(std::move(answer.bytes));
}

// Only waits for the encoding; the callbacks still need a Deliver afterwards.
void ThreadedPngEncoder::Flush() { jobs_.WaitIdle(); }

void InstallDesktopServices(Engine& engine, bool openLinks) {
  auto* encoder =
      static_cast<ThreadedPngEncoder*>(&engine.SetService<PngEncoder>(std::make_unique<ThreadedPngEncoder>()));
  // The listener holds a plain pointer, so the encoder must stay registered for as long as frames
  // run.
  engine.AddFrameListener([encoder] { encoder->Deliver(); });
  if (!engine.Service<TextMeasure>()) {
    auto measure = std::make_unique<FontFileMeasure>();
    if (!measure->Load()) engine.log().Error("No font file could be read: text is measured by an estimate");
    engine.SetService<TextMeasure>(std::move(measure));
  }
  // Without an opener, Backend::OpenLink only logs the address.
  if (!openLinks) return;
  engine.SetService<LinkOpener>(std::make_unique<DesktopLinkOpener>(engine.log()));
}

}  // namespace engine
