// The audio's cost: CPU time of the synthesiser for each piece of music, and of the mixer over a race's
// load (the music, eleven engines and their squeals, effects one-shots), per second of sound. With a folder
// it also writes every piece as raw 32-bit float mono at 22,050 Hz, to listen to or to look at with sox.
//   audio_bench [seconds] [--write DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "content/music.h"
#include "content/sounds.h"
#include "platform/backends/sdl/mixer.h"

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc)
      folder = argv[++i];
    else if (double s = std::atof(argv[i]); s > 0)
      seconds = s;
    else {
      std::fprintf(stderr, "usage: audio_bench [seconds] [--write DIR]\n");
      return 2;
    }
  }

  // What a scene load pays to start a piece: its notes written out and the synthesiser set up.
  {
    double t0 = CpuSeconds();
    int made = 0;
    for (int k = 0; k < 20; ++k)
      for (const std::string& name : content::MusicNames()) made += content::MakeMusic(name) != nullptr;
    std::printf("Starting a piece (its notes and the synthesiser): %.3f ms CPU on average over %d\n",
                1000 * (CpuSeconds() - t0) / made, made);
  }
  std::printf("Synthesiser, CPU per second of music (%.0f s rendered of each looping piece):\n", seconds);
  for (const std::string& name : content::MusicNames()) {
    double t0 = CpuSeconds();
    engine::SoundClip clip = content::RenderMusic(name, static_cast<float>(seconds));
    double cpu = CpuSeconds() - t0;
    float peak = 0;
    for (float s : clip.samples) peak = std::max(peak, std::fabs(s));
    std::printf("  %-7s %6.2f s  %6.3f ms CPU per second  peak %.2f\n", name.c_str(), clip.Seconds(),
                1000 * cpu / std::max(clip.Seconds(), 1e-3f), peak);
    if (!folder.empty()) {
      std::ofstream out(folder + "/" + name + ".f32", std::ios::binary);
      out.write(reinterpret_cast<const char*>(clip.samples.data()),
                static_cast<std::streamsize>(clip.samples.size() * sizeof(float)));
    }
  }

  // A race's load on the mixer, in the device's blocks of 512 frames at 44,100 Hz, with the music and without.
  auto engineClip = std::make_shared<const engine::SoundClip>(content::MakeClip(content::kEngineClip));
  auto squealClip = std::make_shared<const engine::SoundClip>(content::MakeClip(content::kSquealClip));
  auto thudClip = std::make_shared<const engine::SoundClip>(content::MakeClip(content::kThudClip));
  std::vector<int> keys(24);
  for (bool music : {true, false}) {
    engine::Mixer mixer;
    mixer.SetOutputRate(44100);
    std::vector<engine::LoopState> loops;
    if (music) loops.push_back({&keys[0], nullptr, 0.85f, 1, content::MakeMusic("race0"), true});
    for (int car = 0; car < 11; ++car) {
      loops.push_back({&keys[1 + car], engineClip, 0.2f + 0.05f * car, 1.3f + 0.1f * car});
      loops.push_back({&keys[12 + car], squealClip, 0.1f, 1.1f});
    }
    const int block = 512;
    std::vector<float> out(block * 2);
    const int blocks = static_cast<int>(seconds * 44100 / block);
    double t0 = CpuSeconds();
    for (int b = 0; b < blocks; ++b) {
      if (b % 2 == 0) mixer.SetLoops(loops);  // the game feeds it about once per two blocks at 60 frames a second
      if (b % 40 == 0) mixer.Play(thudClip, 0.6f, 1);
      mixer.Mix(out.data(), block);
    }
    double cpu = CpuSeconds() - t0;
    double audio = static_cast<double>(blocks) * block / 44100;
    std::printf(
        "Mixer over a race's load, %s (%d loops of which %d sound, a thud every 0.46 s): %.3f ms CPU per "
        "second of sound (%.2f%% of one core)\n",
        music ? "with the music" : "without music", static_cast<int>(loops.size()), mixer.loopCount(),
        1000 * cpu / audio, 100 * cpu / audio);
  }
  return 0;
}
