/*
 * Guards the table of settings keys: names and family prefixes must not collide, reads and writes
 * through the table must reach the expected stored key, and the game's sources must not spell a
 * key out themselves. The first two checks need only the table and a store in memory. The last one
 * reads source files from disk, so KALO_SOURCE_DIR must point at them when the test runs.
 */
#include "data/settings_keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace kalo {
namespace {

namespace fs = std::filesystem;

TEST(SettingsKeys, NoTwoEntriesShareANameAndNoKeyFallsInsideAFamily) {
  std::vector<std::string> names(std::begin(keys::kAllNames), std::end(keys::kAllNames));
  std::vector<std::string> families(std::begin(keys::kAllFamilyPrefixes), std::end(keys::kAllFamilyPrefixes));
  for (size_t i = 0; i < names.size(); ++i)
    for (size_t j = i + 1; j < names.size(); ++j) EXPECT_NE(names[i], names[j]);
  // A family's prefix that begins another key, or another family, would read it as one of its members.
  for (auto& prefix : families) {
    // Searching backwards from position 0 can match only at the start, which makes this a
    // starts-with test.
    for (auto& name : names) EXPECT_NE(name.rfind(prefix, 0), 0u) << name << " starts with " << prefix;
    // A family is told from itself by address, not by text, so two families with equal prefixes
    // still fail.
    for (auto& other : families)
      if (&other != &prefix) {
        EXPECT_NE(other.rfind(prefix, 0), 0u) << other << " starts with " << prefix;
      }
  }
  EXPECT_EQ(keys::kLevelUnlocked.Name(4), "isLevel4Unlocked");
  EXPECT_EQ(keys::kCreditedPurchase.Name("txn-1"), "Kalo_CreditedPurchase_txn-1");
}

TEST(SettingsKeys, AnAbsentKeyReadsAsItsFallbackAndAWrittenOneAsWritten) {
  engine::MemorySettingsStore store;
  EXPECT_EQ(Read(store, keys::kCoins), 2500);
  EXPECT_EQ(Read(store, keys::kSoundEnabled), 1);
  EXPECT_EQ(Read(store, keys::kCarsOwned), "");
  EXPECT_EQ(Read(store, keys::kLevelUnlocked, 3), 0);
  Write(store, keys::kCoins, 7);
  Write(store, keys::kCarsOwned, "0,3,");
  Write(store, keys::kLevelUnlocked, 3, 1);
  EXPECT_EQ(store.GetInt("Kalo_Coins"), 7);
  EXPECT_EQ(store.GetString("Kalo_CarsOwned"), "0,3,");
  EXPECT_EQ(store.GetInt("isLevel3Unlocked"), 1);
}

TEST(SettingsKeys, TheGameNamesKeysOnlyThroughTheTable) {
  // A key spelt out anywhere else in the game is a second home for it.
  const fs::path root = KALO_SOURCE_DIR;
  std::vector<std::string> prefixes;
  std::vector<std::string> all(std::begin(keys::kAllNames), std::end(keys::kAllNames));
  all.insert(all.end(), std::begin(keys::kAllFamilyPrefixes), std::end(keys::kAllFamilyPrefixes));
  for (const std::string& n : all) {
    // The search text is an opening quote and the name up to its first underscore, so Kalo_Coins
    // also catches Kalo_ names that the table lacks. A name without an underscore is used whole.
    prefixes.push_back("\"" + n.substr(0, n.find('_') == std::string::npos ? n.size() : n.find('_') + 1));
  }
  std::vector<std::string> found;
  int files = 0;
  for (const char* folder : {"data", "menus", "race", "services"})
    for (auto& entry : fs::recursive_directory_iterator(root / folder)) {
      if (!entry.is_regular_file() || entry.path().filename() == "settings_keys.h") continue;
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      for (int n = 1; std::getline(in, line); ++n) {
        // Drops everything from // on, so a key may be mentioned in a comment.
        std::string code = line.substr(0, line.find("//"));
        for (auto& p : prefixes)
          if (code.find(p) != std::string::npos) {
            found.push_back(fs::relative(entry.path(), root).string() + ":" + std::to_string(n) + ": " + line);
            break;
          }
      }
    }
  // Keeps the test from passing because it scanned next to nothing.
  EXPECT_GT(files, 20);
  std::string report;
  for (auto& f : found) report += "\n  " + f;
  EXPECT_TRUE(found.empty()) << "settings keys spelt out beside the table:" << report;
}

}  // namespace
}  // namespace kalo
