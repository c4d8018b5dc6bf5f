// Runs the real game executable from a test: its standard output dropped, its error output kept in a file.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace kalo::testing {

/// Starts `kalo` with the options; the process id, or -1.
inline pid_t SpawnKalo(const std::vector<std::string>& options, const std::filesystem::path& errFile) {
  std::string kalo = std::string(KALO_BINARY_DIR) + "/apps/kalo";
  std::vector<std::string> args = {kalo};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, kalo.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

struct KaloExit {
  bool killed = false;  ///< ended by SIGKILL
  int status = -1;      ///< the exit status when it exited
  std::string err;      ///< what it wrote to its error output
};

inline KaloExit WaitKalo(pid_t pid, const std::filesystem::path& errFile) {
  KaloExit r;
  if (pid > 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::ifstream in(errFile);
  r.err.assign(std::istreambuf_iterator<char>(in), {});
  return r;
}

/// Runs `kalo` to its end.
inline KaloExit RunKalo(const std::vector<std::string>& options, const std::filesystem::path& errFile) {
  return WaitKalo(SpawnKalo(options, errFile), errFile);
}

}  // namespace kalo::testing
