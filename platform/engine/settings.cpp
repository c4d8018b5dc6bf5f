/*
 * Keeps settings in a map in memory and takes a snapshot before changes, so that a group of writes
 * can be undone or handed on as one. A single-key write opens a batch of its own; the outermost
 * commit gives Persist the map before and after. Reads consult only the map.
 */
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
  // The mismatched value stays in the map, so later reads come here again until a write replaces
  // it.
  KeepBeforeReplacing(key);
  return def;
}

std::string MemorySettingsStore::GetString(std::string_view key, std::string_view def) {
  auto it = values_.find(key);
  if (it == values_.end()) return std::string(def);
  if (auto* v = std::get_if<std::string>(&it->second)) return *v;
  if (log_) log_->Error(WrongTypeMessage(key, "a text"));
  KeepBeforeReplacing(key);
  return std::string(def);
}

bool MemorySettingsStore::HasKey(std::string_view key) { return values_.find(key) != values_.end(); }

bool MemorySettingsStore::SetInt(std::string_view key, int32_t value) { return Write(key, Value{value}); }

bool MemorySettingsStore::SetString(std::string_view key, std::string_view value) {
  return Write(key, Value{std::string(value)});
}

bool MemorySettingsStore::DeleteKey(std::string_view key) { return Write(key, std::nullopt); }

bool MemorySettingsStore::DeleteAll() {
  if (!batches_.empty()) {
    values_.clear();
    return true;
  }
  Values before = values_;
  values_.clear();
  return Persist(before, values_);
}

bool MemorySettingsStore::Write(std::string_view key, std::optional<Value> value) {
  if (!batches_.empty()) {
    // Inside a batch nothing reaches the disk until the outermost commit.
    if (value)
      values_.insert_or_assign(std::string(key), std::move(*value));
    else if (auto it = values_.find(key); it != values_.end())
      values_.erase(it);
    return true;
  }
  // With this batch open, the nested call takes the branch above, so it recurses only once.
  BeginBatch();
  Write(key, std::move(value));
  return CommitBatch();
}

void MemorySettingsStore::BeginBatch() { batches_.push_back(values_); }

bool MemorySettingsStore::CommitBatch() {
  if (batches_.empty()) return false;
  Values before = std::move(batches_.back());
  batches_.pop_back();
  // A nested commit drops only its own snapshot: its writes stay in values_, and rolling back the
  // enclosing batch still undoes them.
  if (!batches_.empty()) return true;
  // When this gives false, values_ is not restored: the new values stay readable for this run.
  return Persist(before, values_);
}

void MemorySettingsStore::RollbackBatch() {
  if (batches_.empty()) return;
  values_ = std::move(batches_.back());
  batches_.pop_back();
}

bool MemorySettingsStore::Persist(const Values&, const Values&) { return notSaving_.empty(); }

}  // namespace engine
