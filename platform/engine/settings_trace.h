// A settings store that writes a journal of every write it is asked for, before and after the write:
// what crash tests compare the database with after killing the game.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/settings.h"

namespace engine {

/// Journal lines, each flushed to the operating system at once:
///   "BEGIN\t<op>\t<key>\t<value>" before a write, then "OK\t<key>" or "FAIL\t<key>" after it;
///   "BATCH" when a batch opens; "COMMIT" before its commit, then "COMMITTED" or "UNCOMMITTED";
///   "ROLLBACK" when a batch closes without a commit.
/// A write inside a batch is durable only with the outermost batch's commit. Tabs, newlines and
/// backslashes in keys and values are written as \t, \n and \\.
class TracingSettingsStore : public SettingsStore {
 public:
  /// Null when the journal cannot be opened.
  static std::unique_ptr<TracingSettingsStore> Open(std::unique_ptr<SettingsStore> inner, const std::string& path);
  ~TracingSettingsStore() override;

  int32_t GetInt(std::string_view key, int32_t def) override { return inner_->GetInt(key, def); }
  std::string GetString(std::string_view key, std::string_view def) override { return inner_->GetString(key, def); }
  bool HasKey(std::string_view key) override { return inner_->HasKey(key); }
  bool SetInt(std::string_view key, int32_t value) override;
  bool SetString(std::string_view key, std::string_view value) override;
  bool DeleteKey(std::string_view key) override;
  bool DeleteAll() override;
  Values Snapshot() override { return inner_->Snapshot(); }
  std::string notSavingReason() const override { return inner_->notSavingReason(); }
  std::string saveNotice() const override { return inner_->saveNotice(); }
  void KeepBeforeReplacing(std::string_view key) override { inner_->KeepBeforeReplacing(key); }

  static std::string Escape(std::string_view text);

 protected:
  void BeginBatch() override;
  bool CommitBatch() override;
  void RollbackBatch() override;

 private:
  TracingSettingsStore(std::unique_ptr<SettingsStore> inner, std::FILE* journal)
      : inner_(std::move(inner)), journal_(journal) {}
  bool Traced(std::string_view key, bool ok);
  void Line(const std::string& line);
  std::unique_ptr<SettingsStore> inner_;
  std::FILE* journal_;
  std::vector<std::unique_ptr<SettingsBatch>> batches_;  ///< the inner store's open batches, outermost first
};

}  // namespace engine
