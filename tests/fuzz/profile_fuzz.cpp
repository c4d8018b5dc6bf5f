// Arbitrary stored settings before the profile loads: the load must neither crash nor leave the
// profile holding a missing record.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "content/menu_scene.h"
#include "data/game.h"
#include "data/game_data.h"
#include "platform/engine/engine.h"

namespace {

// Fixed key names let short inputs reach the profile's own settings. The op byte modulo 12 picks
// one, unless its top bit asks for a key of arbitrary text.
const char* const kKeys[] = {"Kalo_CarsOwned",  "Kalo_Car",          "Kalo_AvatarsOwned", "Kalo_Avatar",
                             "Kalo_Coins",      "Kalo_SoundEnabled", "Kalo_Level",        "Kalo_TrackNumber",
                             "Kalo_Difficulty", "Kalo_TotalLaps",    "isLevel0Unlocked",  "isLevel7Unlocked"};

// Takes values off the front of the input. Once the bytes run out, Byte gives 0, so Text and Int
// never read past the end, whatever is left.
struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  std::string Text() {
    // At most 23 characters, and fewer when the input ends first.
    size_t len = Byte() % 24;
    std::string s;
    for (size_t i = 0; i < len && n; ++i) s.push_back(static_cast<char>(Byte()));
    return s;
  }
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return static_cast<int32_t>(v);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::Engine e;
  Reader in{data, size};
  // Ends because each round uses up at least the op byte.
  while (in.n) {
    uint8_t op = in.Byte();
    std::string key = (op & 0x80) ? in.Text() : kKeys[op % (sizeof kKeys / sizeof *kKeys)];
    // The type is chosen without regard to the key, so text also lands under number keys and
    // numbers under list keys.
    if (op & 0x40)
      e.settings().SetString(key, in.Text());
    else
      e.settings().SetInt(key, in.Int());
  }
  e.RegisterScene(content::kMenuSceneName, content::BuildMenuScene);
  e.LoadScene(0);
  for (int i = 0; i < 2; ++i) e.Tick(1.0f / 60);
  kalo::GAME* game = kalo::GAME::instance.Get();
  // Aborting makes the fuzzer report a broken rule as a crash.
  if (!game) std::abort();
  for (auto& c : game->user.carsOwned)
    if (!c || !kalo::GameData::instance->GetCarById(c->id)) std::abort();
  for (auto& a : game->user.avatarsOwned)
    if (!a || !kalo::GameData::instance->GetAvatarById(a->id)) std::abort();
  if (game->user.carsOwned.empty() || game->user.avatarsOwned.empty()) std::abort();
  return 0;
}
