#include "platform/engine/settings.h"

#include "platform/engine/log.h"

namespace engine {

std::string WrongTypeMessage(std::string_view key, std::string_view wanted) {
  return "Setting \"" + std::string(key) + "\" does not hold " + std::string(wanted) + "; using the default";
}

int32_t MemorySettingsStore::GetInt(std::string_view key, int32_t def) {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  if (auto* v = std::get_if<int32_t>(&it->second)) return *v;
  if (log_) log_->Error(WrongTypeMessage(key, "an integer"));
  return def;
}

std::string MemorySettingsStore::GetString(std::string_view key, std::string_view def) {
  auto it = values_.find(key);
  if (it == values_.end()) return std::string(def);
  if (auto* v = std::get_if<std::string>(&it->second)) return *v;
  if (log_) log_->Error(WrongTypeMessage(key, "a text"));
  return std::string(def);
}

bool MemorySettingsStore::HasKey(std::string_view key) { return values_.find(key) != values_.end(); }

bool MemorySettingsStore::SetInt(std::string_view key, int32_t value) {
  values_.insert_or_assign(std::string(key), Value{value});
  return true;
}

bool MemorySettingsStore::SetString(std::string_view key, std::string_view value) {
  values_.insert_or_assign(std::string(key), Value{std::string(value)});
  return true;
}

bool MemorySettingsStore::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
  return true;
}

bool MemorySettingsStore::DeleteAll() {
  values_.clear();
  return true;
}

}  // namespace engine
