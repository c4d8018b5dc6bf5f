#include "content/music.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <sstream>

namespace content {

namespace {

constexpr float kRate = static_cast<float>(kMusicRate);
constexpr float kTau = 2 * std::numbers::pi_v<float>;
constexpr float kPi = std::numbers::pi_v<float>;

enum class Inst : uint8_t { Kick, Snare, HatClosed, HatOpen, Crash, Tom, Bass, Pad, Pluck, Lead, Brass, Keys };

struct Note {
  int32_t start = 0;   // samples from the piece's start
  int32_t length = 0;  // samples the key is held
  Inst inst = Inst::Kick;
  float frequency = 0;  // Hz
  float velocity = 1;
};

struct Song {
  std::vector<Note> notes;  // by start
  int32_t length = 0;       // samples: where a looping piece comes back to 0; a stinger's end
  bool loops = true;
  float gain = 1;
  int32_t delaySamples = 4000;  // the echo on the lead, the plucks and the keys
  float delayFeedback = 0.3f;
  float bpm = 120;
  int bars = 0;
};

// ---- writing notes ----

float Frequency(int midi) { return 440.0f * std::exp2((static_cast<float>(midi) - 69) / 12); }

/// "C4" = 60, "F#5", "Bb3"; -1 for a rest ("-") or anything else.
int Midi(const std::string& name) {
  if (name.empty() || name[0] < 'A' || name[0] > 'G') return -1;
  static constexpr int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int n = kSemitone[name[0] - 'A'];
  size_t i = 1;
  if (i < name.size() && name[i] == '#') n += 1, ++i;
  if (i < name.size() && name[i] == 'b') n -= 1, ++i;
  if (i >= name.size()) return -1;
  return n + 12 * (std::atoi(name.c_str() + i) + 1);
}

/// A chord's tones from its name: "Am", "F#m", "Bb", "E7", "Cmaj7", "Dsus4"; root in octave 3.
std::vector<int> Chord(const std::string& name) {
  std::string root = name.substr(0, name.size() > 1 && (name[1] == '#' || name[1] == 'b') ? 2 : 1);
  std::string kind = name.substr(root.size());
  int r = Midi(root + "3");
  if (kind == "m") return {r, r + 3, r + 7};
  if (kind == "7") return {r, r + 4, r + 7, r + 10};
  if (kind == "m7") return {r, r + 3, r + 7, r + 10};
  if (kind == "maj7") return {r, r + 4, r + 7, r + 11};
  if (kind == "sus4") return {r, r + 5, r + 7};
  return {r, r + 4, r + 7};
}

/// A piece in bars of sixteen steps.
class Score {
 public:
  explicit Score(float bpm) { song_.bpm = bpm; }

  int32_t At(double step) const { return static_cast<int32_t>(std::lround(step * 15.0 / song_.bpm * kMusicRate)); }
  void Add(Inst inst, double step, double steps, float frequency, float velocity) {
    song_.notes.push_back({At(step), std::max(At(step + steps) - At(step), 1), inst, frequency, velocity});
  }

  /// One bar of drums from step strings: 'x' a hit, 'g' a ghost (soft), 'o' an open hat, '.' nothing.
  void Drums(int bar, const char* kick, const char* snare, const char* hats) {
    for (int s = 0; s < 16; ++s) {
      double step = bar * 16 + s;
      if (kick[s] == 'x') Add(Inst::Kick, step, 2, 0, 1);
      if (snare[s] == 'x') Add(Inst::Snare, step, 2, 0, 1);
      if (snare[s] == 'g') Add(Inst::Snare, step, 1, 0, 0.3f);
      if (hats[s] == 'x') Add(Inst::HatClosed, step, 1, 0, s % 4 == 0 ? 1.0f : 0.65f);
      if (hats[s] == 'o') Add(Inst::HatOpen, step, 2, 0, 0.9f);
    }
  }
  void Crash(int bar) { Add(Inst::Crash, bar * 16, 16, 0, 1); }

  /// A bass line over a bar's chord: 'R' root, 'O' its octave, 'F' the fifth, 'T' the third, '-' holds, '.' rests.
  void Bass(int bar, const std::string& chord, const char* pattern, int octaveShift = -1) {
    std::vector<int> tones = Chord(chord);
    int root = tones[0] + 12 * octaveShift;
    for (int s = 0; s < 16; ++s) {
      int key = pattern[s] == 'R'   ? root
                : pattern[s] == 'O' ? root + 12
                : pattern[s] == 'F' ? root + 7
                : pattern[s] == 'T' ? tones[1] + 12 * octaveShift
                                    : -1;
      if (key < 0) continue;
      int len = 1;
      while (s + len < 16 && pattern[s + len] == '-') ++len;
      Add(Inst::Bass, bar * 16 + s, len * 0.85, Frequency(key), s % 4 == 0 ? 1.0f : 0.8f);
    }
  }

  /// The chord held as a pad for `steps`, one octave up from its root position.
  void Pad(double step, double steps, const std::string& chord, float velocity = 1, int octave = 1) {
    for (int k : Chord(chord)) Add(Inst::Pad, step, steps, Frequency(k + 12 * octave), velocity);
  }
  /// Plucked chord tones: digits index the chord's tones upward (4, 5... go on into the next octave).
  void Arp(int bar, const std::string& chord, const char* pattern, int octave = 2, Inst inst = Inst::Pluck) {
    std::vector<int> tones = Chord(chord);
    const int n = static_cast<int>(tones.size());
    for (int s = 0; s < 16; ++s) {
      if (pattern[s] < '0' || pattern[s] > '9') continue;
      int d = pattern[s] - '0';
      int key = tones[d % n] + 12 * (octave + d / n);
      Add(inst, bar * 16 + s, 1.6, Frequency(key), s % 2 == 0 ? 1.0f : 0.75f);
    }
  }
  /// A melody from "E5:4 G5:2 -:2", durations in sixteenths, from bar `bar` on; returns the steps it took.
  int Melody(int bar, const std::string& text, Inst inst = Inst::Lead, float velocity = 1) {
    std::istringstream in(text);
    std::string token;
    int step = bar * 16, start = step;
    while (in >> token) {
      auto colon = token.find(':');
      int steps = colon == std::string::npos ? 4 : std::atoi(token.c_str() + colon + 1);
      int key = Midi(token.substr(0, colon));
      if (key >= 0) Add(inst, step, steps * 0.92, Frequency(key), velocity);
      step += steps;
    }
    return step - start;
  }

  Song Finish(int bars, bool loops, float gain, double tailSteps = 0) {
    song_.bars = bars;
    song_.loops = loops;
    song_.gain = gain;
    song_.length = At(bars * 16 + tailSteps);
    song_.delaySamples = At(3);  // a dotted eighth
    std::stable_sort(song_.notes.begin(), song_.notes.end(),
                     [](const Note& a, const Note& b) { return a.start < b.start; });
    return song_;
  }

 private:
  Song song_;
};

// ---- the pieces ----

Song MenuTheme() {
  Score s(104);
  const char* chords[] = {"Am", "F", "C", "G", "Am", "F", "G", "E7", "F", "G", "Em", "Am", "Dm", "G", "C", "E7"};
  for (int b = 0; b < 16; ++b) {
    const char* c = chords[b];
    s.Pad(b * 16, 16, c, 0.8f);
    s.Bass(b, c, b % 4 == 3 ? "R.....O.F...R.O." : "R.....R.O...F...");
    if (b == 0 || b == 8) s.Crash(b);
    s.Drums(b, "x.......x.x.....", b % 8 == 7 ? "....x.......x.gg" : "....x.......x...",
            b < 8 ? "x.x.x.x.x.x.x.o." : "x.xxx.x.x.xxx.o.");
    if (b >= 8) s.Arp(b, c, "0.1.2.3.2.1.2.3.", 2);
  }
  s.Melody(0,
           "E5:4 A5:4 G5:2 E5:2 C5:4  D5:2 C5:2 A4:4 C5:4 F5:4  E5:6 G5:2 E5:2 D5:2 C5:4  D5:8 B4:4 -:4 "
           "E5:4 A5:4 B5:2 C6:2 B5:4  A5:4 G5:2 F5:2 E5:4 C5:4  D5:4 G5:4 F5:2 E5:2 D5:4  E5:4 G#5:4 B5:8 "
           "C6:6 A5:2 F5:4 A5:4  B5:6 G5:2 D5:4 G5:4  G5:4 E5:4 B4:4 E5:4  A5:12 -:4 "
           "F5:4 A5:4 D6:4 C6:4  B5:4 D6:4 B5:2 A5:2 G5:4  E5:4 G5:4 C6:8  B5:4 G#5:4 E5:4 D5:4",
           Inst::Keys);
  return s.Finish(16, true, 0.7f);
}

Song RaceDrive() {  // E minor, driving eighths
  Score s(140);
  const char* chords[] = {"Em", "C", "D",  "Bm", "Em", "C", "D",  "Bm", "Em", "C", "D", "Bm",
                          "C",  "D", "Em", "Em", "C",  "D", "B7", "B7", "Em", "C", "D", "B7"};
  for (int b = 0; b < 24; ++b) {
    const char* c = chords[b];
    s.Pad(b * 16, 16, c, 0.55f);
    s.Bass(b, c, "R.O.R.O.R.O.R.O.");
    if (b % 8 == 0) s.Crash(b);
    bool fill = b % 4 == 3;
    s.Drums(b, fill ? "x...x...x...x.x." : "x...x...x...x...", fill ? "....x.......xgxx" : "....x.......x...",
            "xxoxxxoxxxoxxxox");
    s.Arp(b, c, b < 8 ? "0123012301230123" : "0124012401240124", 2);
  }
  s.Melody(8,
           "B4:2 E5:2 G5:2 B5:4 A5:2 G5:2 F#5:2  E5:6 G5:2 C6:4 B5:4  A5:4 F#5:2 D5:2 A5:4 D6:4  B5:8 F#5:4 D5:4 "
           "B4:2 E5:2 G5:2 B5:4 E6:2 D6:2 B5:2  C6:4 B5:2 G5:2 E5:4 G5:4  A5:2 B5:2 A5:2 F#5:2 D5:4 F#5:4  B5:12 -:4 "
           "G5:4 E5:4 G5:4 C6:4  F#5:4 D5:4 F#5:4 A5:4  B5:8 G5:4 E5:4  E6:8 D6:4 B5:4 "
           "C6:6 B5:2 G5:4 E5:4  D6:6 C6:2 A5:4 F#5:4  D#6:8 B5:4 A5:4  F#5:8 D#5:4 B4:4");
  return s.Finish(24, true, 0.65f);
}

Song RaceRock() {  // D major, a rock beat with a syncopated bass
  Score s(128);
  const char* chords[] = {"D",  "A", "Bm", "G", "D",  "A", "Bm", "G",  "D", "A", "Bm", "G",
                          "Em", "G", "A",  "A", "Em", "G", "A",  "A7", "D", "A", "Bm", "G"};
  for (int b = 0; b < 24; ++b) {
    const char* c = chords[b];
    s.Pad(b * 16, 8, c, 0.5f);
    s.Pad(b * 16 + 10, 6, c, 0.45f);
    s.Bass(b, c, "R--R--R-O--R-F-.");
    if (b % 8 == 0) s.Crash(b);
    bool fill = b % 8 == 7;
    s.Drums(b, "x.....x.x.....x.", fill ? "....x.......xxxx" : "....x..g....x...",
            fill ? "x.x.x.x.x.x....." : "x.x.x.x.x.x.x.o.");
    if (b >= 12) s.Arp(b, c, "0.2.1.2.0.2.1.3.", 2);
  }
  s.Melody(8,
           "F#5:2 A5:2 D6:4 C#6:2 B5:2 A5:4  E5:4 A5:4 C#6:4 B5:2 A5:2  B5:6 A5:2 F#5:4 D5:4  G5:4 B5:4 D6:4 B5:4 "
           "G5:4 B5:4 E6:4 D6:4  B5:4 D6:4 G5:8  A5:4 C#6:4 E6:8  E6:4 D6:4 C#6:4 A5:4 "
           "B5:6 G5:2 E5:4 G5:4  D6:6 B5:2 G5:4 B5:4  C#6:4 E6:4 A6:8  G6:4 E6:4 C#6:4 A5:4 "
           "A5:2 F#5:2 A5:2 D6:6 E6:4  C#6:4 E6:4 C#6:2 B5:2 A5:4  D6:4 B5:4 F#5:4 B5:4  G5:8 A5:4 B5:4",
           Inst::Brass, 0.9f);
  return s.Finish(24, true, 0.75f);
}

Song RaceNight() {  // F minor, a broken beat
  Score s(150);
  const char* chords[] = {"Fm",  "Db", "Eb", "C",  "Fm",  "Db", "Eb", "C",  "Fm", "Db", "Eb", "C",
                          "Bbm", "Db", "Eb", "C7", "Bbm", "Db", "Eb", "C7", "Fm", "Db", "Eb", "C"};
  for (int b = 0; b < 24; ++b) {
    const char* c = chords[b];
    s.Pad(b * 16, 16, c, 0.6f);
    s.Bass(b, c, "R.R...R.O.R...F.");
    if (b % 8 == 0) s.Crash(b);
    s.Drums(b, b % 2 ? "x.........x..x.." : "x.........x.....", b % 4 == 3 ? "....x..g.g..x.xx" : "....x..g.g..x...",
            "xxxxxxoxxxxxxxox");
    s.Arp(b, c, "0.2.4.2.1.3.5.3.", 2);
  }
  s.Melody(4,
           "C5:2 F5:2 Ab5:4 G5:2 F5:2 Eb5:4  F5:4 Ab5:4 Db6:4 C6:4  Bb5:6 G5:2 Eb5:4 G5:4  E5:8 G5:4 C6:4 "
           "C6:4 Ab5:2 F5:2 C6:4 F6:4  Eb6:4 Db6:4 Ab5:4 F5:4  G5:4 Bb5:4 Eb6:4 D6:4  C6:8 -:8 "
           "Db6:4 Bb5:4 F5:4 Bb5:4  Ab5:4 F5:4 Db5:4 F5:4  G5:4 Bb5:4 Eb6:8  E6:4 C6:4 Bb5:4 G5:4 "
           "F6:6 Db6:2 Bb5:8  Ab5:6 F5:2 Db6:8  Eb6:4 D6:4 Bb5:4 G5:4  E5:4 G5:4 Bb5:4 C6:4");
  return s.Finish(24, true, 0.65f);
}

Song FinishStinger() {  // a snare roll into a chord hit
  Score s(140);
  for (int k = 0; k < 8; ++k) s.Add(Inst::Snare, k, 1, 0, 0.3f + 0.09f * k);
  s.Add(Inst::Tom, 4, 2, Frequency(Midi("A2")), 0.8f);
  s.Add(Inst::Tom, 6, 2, Frequency(Midi("E2")), 0.9f);
  s.Add(Inst::Kick, 8, 2, 0, 1);
  s.Add(Inst::Crash, 8, 16, 0, 1);
  for (const char* n : {"E4", "G#4", "B4", "E5"}) s.Add(Inst::Brass, 8, 10, Frequency(Midi(n)), 0.9f);
  s.Add(Inst::Bass, 8, 10, Frequency(Midi("E2")), 1);
  return s.Finish(1, false, 0.6f, 8);
}

Song WinStinger() {  // a rising fanfare onto C major
  Score s(120);
  s.Melody(0, "C5:1 E5:1 G5:1 C6:3 G5:1 C6:1 E6:8", Inst::Brass);
  s.Drums(0, "x.....x.........", "..........xxxxxx", "x.x.x...........");
  s.Add(Inst::Kick, 16, 2, 0, 1);
  s.Add(Inst::Crash, 16, 16, 0, 1);
  for (const char* n : {"C4", "E4", "G4", "C5"}) s.Add(Inst::Brass, 6, 10, Frequency(Midi(n)), 0.6f);
  for (const char* n : {"C4", "E4", "G4", "C5", "E5"}) s.Add(Inst::Brass, 16, 14, Frequency(Midi(n)), 0.8f);
  s.Add(Inst::Bass, 16, 14, Frequency(Midi("C2")), 1);
  s.Add(Inst::Tom, 14, 1, Frequency(Midi("G2")), 0.8f);
  s.Add(Inst::Tom, 15, 1, Frequency(Midi("C2")), 0.9f);
  return s.Finish(2, false, 0.6f, 8);
}

Song LoseStinger() {  // a falling line onto C minor, quietly
  Score s(90);
  s.Melody(0, "G5:3 F5:3 Eb5:2 D5:8", Inst::Keys, 0.8f);
  s.Pad(0, 8, "Fm", 0.6f);
  s.Pad(8, 20, "Cm", 0.7f);
  s.Add(Inst::Bass, 0, 8, Frequency(Midi("F2")), 0.7f);
  s.Add(Inst::Bass, 8, 18, Frequency(Midi("C2")), 0.8f);
  s.Melody(1, "C5:12", Inst::Keys, 0.7f);
  s.Add(Inst::Tom, 8, 2, Frequency(Midi("C2")), 0.6f);
  return s.Finish(2, false, 0.75f, 8);
}

Song SongFor(const std::string& name, bool& known) {
  known = true;
  if (name == kMenuTheme) return MenuTheme();
  if (name == "race0") return RaceDrive();
  if (name == "race1") return RaceRock();
  if (name == "race2") return RaceNight();
  if (name == kFinishStinger) return FinishStinger();
  if (name == kWinStinger) return WinStinger();
  if (name == kLoseStinger) return LoseStinger();
  known = false;
  return {};
}

// ---- the synthesiser ----

float PolyBlep(float t, float dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

/// tanh's shape at a fraction of its cost (a Pade approximation, exact at +-3 and flat beyond).
float SoftClip(float x) {
  x = std::clamp(x, -3.0f, 3.0f);
  return x * (27 + x * x) / (27 + 9 * x * x);
}

/// Moves an oscillator's phase on by `dt` of a cycle, wrapping at 1, and returns it.
float Advance(float& phase, float dt) {
  phase += dt;
  if (phase >= 1) phase -= 1;
  return phase;
}

float Saw(float phase, float dt) { return 2 * phase - 1 - PolyBlep(phase, dt); }
float Square(float phase, float dt) {
  float other = phase + 0.5f;
  if (other >= 1) other -= 1;
  return (phase < 0.5f ? 1.0f : -1.0f) + PolyBlep(phase, dt) - PolyBlep(other, dt);
}

/// A state-variable filter (trapezoidal); coefficients are set at control rate.
struct Filter {
  float ic1 = 0, ic2 = 0, a1 = 1, a2 = 0, a3 = 0, k = 1;
  void Set(float hz, float q) {
    float g = std::tan(kPi * std::clamp(hz, 20.0f, kRate * 0.45f) / kRate);
    k = 1 / q;
    a1 = 1 / (1 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
  }
  /// Returns the low-pass; `band` and `high` get the other two.
  float Run(float v0, float& band, float& high) {
    float v3 = v0 - ic2;
    float v1 = a1 * ic1 + a2 * v3;
    float v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2 * v1 - ic1;
    ic2 = 2 * v2 - ic2;
    band = v1;
    high = v0 - k * v1 - v2;
    return v2;
  }
};

struct Noise {
  uint32_t state = 0x9e3779b9u;
  float Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) * (2.0f / 4294967296.0f) - 1;
  }
};

struct Voice {
  bool active = false;
  Inst inst = Inst::Kick;
  float frequency = 0, velocity = 0;
  int32_t age = 0, length = 0;
  float phase1 = 0, phase2 = 0, phase3 = 0;
  float level = 0;              // the envelope's level, followed sample by sample
  float sweep = 1, strike = 1;  // fast envelopes of pitch and attack, followed sample by sample
  float vibrato = 1;            // set at control rate
  Filter filter;
  /// Seeded by the note, so a drum hit sounds the same every time round.
  Noise noise;
};

constexpr int kControlSamples = 32;
constexpr float kLowCutHz = 160;
/// A stinger fades over its last samples, so what still rings at its end is not cut off.
constexpr float kFadeSamples = 0.25f * kRate;
constexpr int kMaxVoices = 40;

/// Seconds to a multiplier per sample that takes a level down by e.
float DecayPerSample(float seconds) { return std::exp(-1 / (seconds * kRate)); }

class MusicStream : public engine::SoundStream {
 public:
  explicit MusicStream(Song song)
      : song_(std::move(song)), echo_(static_cast<size_t>(std::max(song_.delaySamples, 1)) + 1, 0.0f) {
    // A piece of no length plays nothing and ends, rather than coming round for ever.
    if (song_.length <= 0) song_.loops = false;
    for (Inst i : {Inst::Kick, Inst::Snare, Inst::HatClosed, Inst::HatOpen, Inst::Crash, Inst::Tom, Inst::Bass,
                   Inst::Pad, Inst::Pluck, Inst::Lead, Inst::Brass, Inst::Keys})
      decay_[static_cast<int>(i)] = DecayPerSample(DecaySeconds(i));
    release_ = DecayPerSample(0.06f);
    for (float& m : fast_) m = 1;
    fast_[0] = DecayPerSample(0.03f);   // the kick's pitch
    fast_[1] = DecayPerSample(0.004f);  // the kick's click
    fast_[2] = DecayPerSample(0.02f);   // the snare's pitch
    fast_[3] = DecayPerSample(0.05f);   // the snare's tone, the tom's pitch
    fast_[4] = DecayPerSample(0.12f);   // the keys' brightness
    padRelease_ = DecayPerSample(0.25f);
    lowCut_.Set(kLowCutHz, 0.7f);
  }

  int sampleRate() const override { return kMusicRate; }

  int Render(float* out, int count) override {
    int written = 0;
    while (written < count) {
      if (position_ >= song_.length) {
        if (!song_.loops) break;
        position_ = 0;
        next_ = 0;
      }
      // Up to the next control tick, the piece's end or the request's end.
      int run = std::min({count - written, kControlSamples - controlPhase_, song_.length - position_});
      if (controlPhase_ == 0) Control();
      while (next_ < song_.notes.size() && song_.notes[next_].start < position_ + run) {
        int at = song_.notes[next_].start - position_;
        if (at > 0) {
          RenderRun(out + written, at);
          written += at;
          run -= at;
          position_ += at;
          controlPhase_ += at;
        }
        Start(song_.notes[next_], next_);
        ++next_;
      }
      RenderRun(out + written, run);
      written += run;
      position_ += run;
      controlPhase_ = (controlPhase_ + run) % kControlSamples;
    }
    return written;
  }

 private:
  static float DecaySeconds(Inst i) {
    switch (i) {
      case Inst::Kick:
        return 0.22f;
      case Inst::Snare:
        return 0.12f;
      case Inst::HatClosed:
        return 0.025f;
      case Inst::HatOpen:
        return 0.16f;
      case Inst::Crash:
        return 0.9f;
      case Inst::Tom:
        return 0.22f;
      case Inst::Bass:
        return 0.5f;
      case Inst::Pad:
        return 8;
      case Inst::Pluck:
        return 0.22f;
      case Inst::Lead:
        return 1.2f;
      case Inst::Brass:
        return 2.5f;
      case Inst::Keys:
        return 0.7f;
    }
    return 1;
  }

  void Start(const Note& n, size_t index) {
    Voice* slot = nullptr;
    for (Voice& v : voices_)
      if (!v.active) {
        slot = &v;
        break;
      }
    if (!slot) {
      // The quietest gives way.
      slot = &voices_[0];
      for (Voice& v : voices_)
        if (v.level < slot->level) slot = &v;
    }
    Voice& v = *slot;
    v = Voice{};
    v.active = true;
    v.inst = n.inst;
    v.frequency = n.frequency;
    v.velocity = n.velocity;
    v.length = n.length;
    v.level = 1;
    v.phase2 = 0.37f;
    v.noise.state = 0x9e3779b9u ^ (static_cast<uint32_t>(index + 1) * 2654435761u);
    if (v.noise.state == 0) v.noise.state = 1;
    v.filter.Set(1000, 0.7f);
    if (n.inst == Inst::Pad || n.inst == Inst::Brass || n.inst == Inst::Lead) v.level = 0;  // these swell in
  }

  /// Filter cutoffs follow each voice's age, a few hundred times a second.
  void Control() {
    for (Voice& v : voices_) {
      if (!v.active) continue;
      float t = static_cast<float>(v.age) / kRate;
      switch (v.inst) {
        case Inst::Snare:
          v.filter.Set(3200, 0.6f);
          break;
        case Inst::HatClosed:
        case Inst::HatOpen:
          v.filter.Set(7000, 0.7f);
          break;
        case Inst::Crash:
          v.filter.Set(4500, 0.5f);
          break;
        case Inst::Bass:
          v.filter.Set(v.frequency * 4 + 1800 * std::exp(-t / 0.08f) + 500, 1.2f);
          break;
        case Inst::Pad:
          v.filter.Set(1500 + 300 * std::sin(t * 1.3f), 0.7f);
          break;
        case Inst::Pluck:
          v.filter.Set(700 + 3800 * std::exp(-t / 0.07f), 1.2f);
          break;
        case Inst::Lead:
          v.filter.Set(2600 + 900 * std::exp(-t / 0.2f), 1.0f);
          v.vibrato = 1 + 0.005f * std::sin(kTau * 5.5f * t) * std::min(std::max(t - 0.15f, 0.0f) * 4, 1.0f);
          break;
        case Inst::Brass:
          v.filter.Set(500 + 2600 * std::min(t / 0.08f, 1.0f) * (0.7f + 0.3f * std::exp(-t / 0.4f)), 0.9f);
          break;
        default:
          break;
      }
    }
  }

  /// At most kControlSamples samples: each voice in turn over the whole run, then the echo and the master.
  void RenderRun(float* out, int n) {
    float dry[kControlSamples] = {}, send[kControlSamples] = {};
    for (Voice& v : voices_) {
      if (!v.active) continue;
      const bool echoed =
          v.inst == Inst::Lead || v.inst == Inst::Pluck || v.inst == Inst::Keys || v.inst == Inst::Brass;
      for (int i = 0; i < n && v.active; ++i) {
        float s = Sample(v);
        dry[i] += s;
        if (echoed) send[i] += s;
      }
    }
    for (int i = 0; i < n; ++i) {
      // A dotted-eighth echo, darker on each repeat.
      float& tap = echo_[echoAt_];
      float wet = tap;
      echoLow_ += 0.35f * (wet - echoLow_);
      tap = send[i] + echoLow_ * song_.delayFeedback;
      if (++echoAt_ >= echo_.size()) echoAt_ = 0;
      // A small speaker plays nothing of the lowest octave: it goes, and the bass is heard by its harmonics.
      float band = 0, x = 0;
      lowCut_.Run((dry[i] + 0.35f * wet) * song_.gain, band, x);
      if (!song_.loops) x *= std::min(static_cast<float>(song_.length - position_ - i) / kFadeSamples, 1.0f);
      // Soft ceiling: transparent below 0.6, never past 1.
      out[i] = std::fabs(x) < 0.6f ? x : std::copysign(0.6f + 0.4f * std::tanh((std::fabs(x) - 0.6f) / 0.4f), x);
    }
  }

  float Sample(Voice& v) {
    const int idx = static_cast<int>(v.inst);
    const bool held = v.age < v.length;
    ++v.age;
    float band = 0, high = 0, s = 0;
    switch (v.inst) {
      case Inst::Kick: {
        // A falling sine with a beater's click: the click and the low harmonics are what a small speaker plays.
        v.sweep *= fast_[0];
        v.strike *= fast_[1];
        float f = 58 + 130 * v.sweep;
        Advance(v.phase1, f / kRate);
        float body = std::sin(kTau * v.phase1);
        float click = v.noise.Next() * v.strike;
        v.level *= decay_[idx];
        s = SoftClip(2.5f * body * v.level) * 0.42f + 0.5f * click;
        break;
      }
      case Inst::Snare: {
        v.sweep *= fast_[2];
        v.strike *= fast_[3];
        float f = 185 + 60 * v.sweep;
        Advance(v.phase1, f / kRate);
        float tone = std::sin(kTau * v.phase1) * v.strike;
        v.filter.Run(v.noise.Next(), band, high);
        v.level *= decay_[idx];
        s = (0.45f * tone + 1.1f * (0.6f * band + 0.4f * high) * v.level) * 0.5f;
        break;
      }
      case Inst::HatClosed:
      case Inst::HatOpen: {
        v.filter.Run(v.noise.Next(), band, high);
        v.level *= decay_[idx];
        s = high * v.level * 0.2f;
        break;
      }
      case Inst::Crash: {
        v.filter.Run(v.noise.Next(), band, high);
        v.level *= decay_[idx];
        s = (high + 0.5f * band) * v.level * 0.16f;
        break;
      }
      case Inst::Tom: {
        v.sweep *= fast_[3];
        float f = v.frequency * (1 + 0.6f * v.sweep);
        Advance(v.phase1, f / kRate);
        v.level *= decay_[idx];
        s = SoftClip(1.5f * std::sin(kTau * v.phase1)) * v.level * 0.55f;
        break;
      }
      case Inst::Bass: {
        const float dt = v.frequency / kRate;
        Advance(v.phase1, dt);
        Advance(v.phase2, dt * 1.005f);
        float osc = 0.7f * Saw(v.phase1, dt) + 0.4f * Square(v.phase2, dt);
        float low = v.filter.Run(osc, band, high);
        v.level = held ? std::max(v.level * decay_[idx], 0.55f) : v.level * release_;
        s = (low + 0.3f * band) * v.level * 0.3f;
        break;
      }
      case Inst::Pad:
      case Inst::Brass: {
        // Two saws a little apart: a pad swells in slowly, brass quickly and a little less far.
        const bool pad = v.inst == Inst::Pad;
        const float dt = v.frequency / kRate;
        Advance(v.phase1, dt * (pad ? 1.004f : 1.003f));
        Advance(v.phase2, dt * (pad ? 0.996f : 0.997f));
        float low = v.filter.Run(Saw(v.phase1, dt) + Saw(v.phase2, dt), band, high);
        v.level = held ? v.level + ((pad ? 1 : 0.85f) - v.level) * (pad ? 0.0006f : 0.004f)
                       : v.level * (pad ? padRelease_ : release_);
        s = low * v.level * (pad ? 0.07f : 0.13f);
        break;
      }
      case Inst::Pluck: {
        const float dt = v.frequency / kRate;
        Advance(v.phase1, dt);
        float low = v.filter.Run(Square(v.phase1, dt) * 0.6f + Saw(v.phase1, dt) * 0.4f, band, high);
        v.level *= held ? decay_[idx] : release_;
        s = low * v.level * 0.18f;
        break;
      }
      case Inst::Lead: {
        // A saw and a square a little apart, with vibrato that comes in once a note is held.
        const float dt = v.frequency * v.vibrato / kRate;
        Advance(v.phase1, dt);
        Advance(v.phase2, dt * 1.003f);
        float low = v.filter.Run(0.6f * Saw(v.phase1, dt) + 0.4f * Square(v.phase2, dt), band, high);
        v.level = held ? (v.age < 200 ? v.level + (1 - v.level) * 0.05f : v.level * decay_[idx] + 0.0003f)
                       : v.level * release_;
        v.level = std::min(v.level, 1.0f);
        s = low * v.level * 0.22f;
        break;
      }
      case Inst::Keys: {
        // Two-operator FM: a bright strike that mellows, like an electric piano.
        const float dt = v.frequency / kRate;
        Advance(v.phase1, dt);
        Advance(v.phase2, dt * 2);
        v.sweep *= fast_[4];
        float index = 0.4f + 2.2f * v.sweep;
        float mod = std::sin(kTau * v.phase2) * index;
        v.level *= held ? decay_[idx] : release_;
        s = std::sin(kTau * v.phase1 + mod) * v.level * 0.3f;
        break;
      }
    }
    s *= v.velocity;
    // Sixty decibels down, under everything else, a voice is let go.
    if (v.level < 1e-3f && (v.age > 64 || !held)) v.active = false;
    return s;
  }

  Song song_;
  std::array<Voice, kMaxVoices> voices_{};
  std::array<float, 12> decay_{};
  std::array<float, 5> fast_{};
  float release_ = 0, padRelease_ = 0;
  int32_t position_ = 0;
  size_t next_ = 0;
  int controlPhase_ = 0;
  std::vector<float> echo_;
  size_t echoAt_ = 0;
  float echoLow_ = 0;
  Filter lowCut_;
};

}  // namespace

std::string RacePieceForTrack(int trackNumber) {
  int n = trackNumber % kRacePieceCount;
  return "race" + std::to_string(n < 0 ? n + kRacePieceCount : n);
}

std::vector<std::string> MusicNames() {
  std::vector<std::string> names = {kMenuTheme};
  for (int k = 0; k < kRacePieceCount; ++k) names.push_back(RacePieceForTrack(k));
  for (const char* n : {kFinishStinger, kWinStinger, kLoseStinger}) names.push_back(n);
  return names;
}

MusicInfo DescribeMusic(const std::string& name) {
  bool known = false;
  Song s = SongFor(name, known);
  if (!known) return {};
  return {.known = true, .loops = s.loops, .beatsPerMinute = s.bpm, .bars = s.bars, .lengthSamples = s.length};
}

std::shared_ptr<engine::SoundStream> MakeMusic(const std::string& name) {
  bool known = false;
  Song s = SongFor(name, known);
  if (!known) return nullptr;
  return std::make_shared<MusicStream>(std::move(s));
}

engine::SoundClip RenderMusic(const std::string& name, float seconds) {
  engine::SoundClip clip;
  clip.sampleRate = kMusicRate;
  auto stream = MakeMusic(name);
  if (!stream || !(seconds > 0)) return clip;
  clip.samples.resize(static_cast<size_t>(seconds * kRate));
  int got = stream->Render(clip.samples.data(), static_cast<int>(clip.samples.size()));
  clip.samples.resize(static_cast<size_t>(std::max(got, 0)));
  return clip;
}

}  // namespace content
