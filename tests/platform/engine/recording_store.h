// A memory settings store that keeps every state it made durable: exactly the states that a game killed
// at any moment could leave behind.
#pragma once

#include <vector>

#include "platform/engine/settings.h"

namespace engine::testing {

class RecordingStore : public MemorySettingsStore {
 public:
  using MemorySettingsStore::MemorySettingsStore;
  /// Every durable state, oldest first.
  std::vector<Values> durable;

 protected:
  bool Persist(const Values& before, const Values& after) override {
    if (before != after) durable.push_back(after);
    return MemorySettingsStore::Persist(before, after);
  }
};

/// The integer under key in a recorded state (def when absent or not an integer).
inline int32_t IntIn(const SettingsStore::Values& state, const char* key, int32_t def = 0) {
  auto it = state.find(key);
  if (it == state.end()) return def;
  auto* v = std::get_if<int32_t>(&it->second);
  return v ? *v : def;
}

inline std::string TextIn(const SettingsStore::Values& state, const char* key) {
  auto it = state.find(key);
  if (it == state.end()) return "";
  auto* v = std::get_if<std::string>(&it->second);
  return v ? *v : "";
}

}  // namespace engine::testing
