// The audio's cost: CPU time of the synthesiser for each piece of music, and of the mixer over a race's
// load (the music, eleven engines and their squeals, effects one-shots), per second of sound. With a folder
// it also writes every piece as raw 32-bit float mono at 22,050 Hz, to listen to or to look at with sox.
// The effects' clips go there too, as sfx_<name>.f32.
// With --pitch SEED it plays level 1 headless with the scripted player instead and prints the player's
// engine pitch by speed, as the game sets it and as the revs alone used to set it.
//   audio_bench [seconds] [--write DIR] | audio_bench --pitch SEED
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apps/app.h"
#include "content/music.h"
#include "content/sounds.h"
#include "data/object_names.h"
#include "platform/backends/headless/headless.h"
#include "platform/backends/sdl/mixer.h"
#include "platform/physics/vehicle.h"
#include "race/car_sound.h"
#include "race/race_manager.h"

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// The player's engine pitch through a race of level 1, by speed band: what the game sets, and what the
/// mapping of the revs alone (1 + 1.6 x revs + 0.08 x gas) made of the same readings.
int PitchBySpeed(const std::string& seed) {
  char folder[] = "/tmp/kalo-audio-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  app::ParseResult parsed = app::ParseOptions(
      {"--headless", "--autoplay", "1", "--tries", "1", "--seed", seed, "--data-dir", folder, "--field-wait", "0"});
  if (!parsed.ok()) return 2;
  auto game = app::StartGame(parsed.options);
  if (!game) return 1;
  engine::Engine& e = *game->engine;
  engine::HeadlessBackend backend(e);
  auto run = app::AutoplayRun::Start(*game);
  if (!run) return 2;
  backend.beforeTick = [&](engine::Engine&) { run->BeforeFrame(); };
  struct Band {
    float from, to;
    std::vector<float> now, old;
  };
  std::vector<Band> bands = {
      {10, 40, {}, {}}, {40, 70, {}, {}}, {70, 100, {}, {}}, {100, 130, {}, {}}, {130, 160, {}, {}}};
  while (!run->done() && !e.requests().quit) {
    backend.Frame();
    engine::Object* m = e.Find(kalo::names::kRaceManager);
    auto* manager = m ? m->GetComponent<kalo::RaceManager>() : nullptr;
    engine::CarController* car = manager ? manager->myCarController.Get() : nullptr;
    engine::Object* body = manager ? manager->playerCarObject.Get() : nullptr;
    if (!car || !body || !(e.clock().gameDelta > 0)) continue;
    for (engine::AudioSource* s : body->GetComponentsInChildren<engine::AudioSource>()) {
      if (&s->object() != body || s->clip != "Sounds/engine" || !s->playing) continue;
      float revs = engine::Clamp(
          (car->engineRpm() - kalo::kSoundIdleRpm) / (kalo::kSoundRedlineRpm - kalo::kSoundIdleRpm), 0, 1);
      for (Band& b : bands)
        if (car->speedKmh() >= b.from && car->speedKmh() < b.to) {
          b.now.push_back(s->pitch);
          b.old.push_back(1 + 1.6f * revs + 0.08f * engine::Clamp(car->gas, 0, 1));
        }
    }
  }
  run->Finish();
  auto median = [](std::vector<float> v) {
    if (v.empty()) return 0.0f;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  std::printf("The player's engine pitch by speed (level 1, seed %s), median over the frames in each band:\n",
              seed.c_str());
  for (const Band& b : bands)
    std::printf("  %3.0f-%3.0f km/h: %5zu frames, pitch %.2f (by the revs alone %.2f)\n", b.from, b.to, b.now.size(),
                median(b.now), median(b.old));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pitch") == 0 && i + 1 < argc) return PitchBySpeed(argv[i + 1]);
    if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc)
      folder = argv[++i];
    else if (double s = std::atof(argv[i]); s > 0)
      seconds = s;
    else {
      std::fprintf(stderr, "usage: audio_bench [seconds] [--write DIR] | audio_bench --pitch SEED\n");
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

  // The effects' clips beside the music, for the same look.
  if (!folder.empty())
    for (const std::string& name : content::ClipNames()) {
      engine::SoundClip clip = content::MakeClip(name);
      std::ofstream out(folder + "/sfx_" + name + ".f32", std::ios::binary);
      out.write(reinterpret_cast<const char*>(clip.samples.data()),
                static_cast<std::streamsize>(clip.samples.size() * sizeof(float)));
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
