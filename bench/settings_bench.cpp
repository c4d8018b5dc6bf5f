// Durable settings writes (WAL, synchronous FULL, one transaction each): median and p99 in microseconds.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/settings.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // Without an argument the name carries the process id, so two runs at once keep apart.
  fs::path dir =
      argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("kalo-settings-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  engine::Log log;
  auto store = engine::OpenSqliteSettings((dir / "settings.db").string(), log);
  if (!store) {
    std::fprintf(stderr, "cannot open a store in %s\n", dir.c_str());
    return 1;
  }
  const int writes = 2000;
  std::vector<double> us;
  us.reserve(writes);
  for (int i = 0; i < writes; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    // Even rounds cycle the string through 0, 2, 4, 6 and 8, so in this run no write repeats the
    // value last written to its key.
    if (i % 2)
      store->SetInt("Kalo_Coins", i);
    else
      store->SetString("Kalo_CarsOwned", "0," + std::to_string(i % 10) + ",");
    auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::sort(us.begin(), us.end());
  // With 2000 sorted samples the median is read at index 1000 and p99 at index 1980.
  std::printf("durable settings write: %d writes, median %.1f us, p99 %.1f us, max %.1f us (%s)\n", writes,
              us[us.size() / 2], us[us.size() * 99 / 100], us.back(), dir.c_str());
  // The store goes first, so that it is gone before its directory is deleted; a directory named by
  // the caller stays.
  store.reset();
  if (argc <= 1) fs::remove_all(dir);
  return 0;
}
