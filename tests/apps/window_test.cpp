// The kalo executable of the window build, run as a player would run it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct KaloRun {
  int status = -1;
  std::string output;
};

/// Runs kalo with an environment prefix and arguments; collects its exit status and its output.
KaloRun Kalo(const std::string& environment, const std::string& args) {
  std::string kalo = std::string(KALO_BINARY_DIR) + "/apps/kalo";
  KaloRun r;
  if (!fs::exists(kalo)) return r;
  // Under the sanitizers the GL driver's lifetime memory would read as leaks of the child.
  std::string cmd = "env " + environment + " ASAN_OPTIONS=detect_leaks=0 " + kalo + " " + args + " 2>&1";
  if (std::FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.output += buf;
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  return r;
}

fs::path Temp(const char* tag) {
  fs::path d = fs::temp_directory_path() / (std::string("kalo-window-") + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

/// Width and height from a PNG file's header (0, 0 when it is not one).
std::pair<int, int> PngSize(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char h[24] = {};
  in.read(reinterpret_cast<char*>(h), 24);
  if (!in || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
  auto be = [&](int at) { return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3]; };
  return {be(16), be(20)};
}

TEST(KaloWindow, WithNoDisplaySaysSoOnceAndPlaysLevelOneHeadless) {
  fs::path dir = Temp("nodisplay");
  KaloRun r =
      Kalo("-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy", "--data-dir " + dir.string());
  if (r.status == -1) GTEST_SKIP() << "kalo is not built";
  EXPECT_EQ(r.status, 0) << r.output;
  size_t first = r.output.find("headless instead");
  EXPECT_NE(first, std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("headless instead", first + 1), std::string::npos);
  // A new grid every launch: level 1 may take more than one race, or stay unwon.
  EXPECT_NE(r.output.find("autoplay: "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" races, "), std::string::npos) << r.output;
  fs::remove_all(dir);
}

TEST(KaloWindow, ScreenshotAfterSavesOneFrameOfTheWindowSizeAndExits) {
  fs::path dir = Temp("shot");
  fs::path png = dir / "frame.png";
  KaloRun r = Kalo("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy",
                   "--data-dir " + dir.string() + " --window 320x200 --screenshot-after 0.2 " + png.string());
  if (r.status == -1) GTEST_SKIP() << "kalo is not built";
  if (r.output.find("OpenGL ES") != std::string::npos) GTEST_SKIP() << "no GL ES context here: " << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(PngSize(png), std::make_pair(320, 200)) << r.output;

  KaloRun bad = Kalo("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy",
                     "--data-dir " + dir.string() + " --window 320x200 --screenshot-after 0 /no/such/folder/frame.png");
  EXPECT_EQ(bad.status, 1) << bad.output;
  EXPECT_NE(bad.output.find("Could not write screenshot /no/such/folder/frame.png"), std::string::npos) << bad.output;
  fs::remove_all(dir);
}

}  // namespace
