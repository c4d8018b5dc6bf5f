/*
 * Passes writes on to another settings store and logs them to a tab-separated journal file. Each
 * write logs a BEGIN line before the inner call and OK or FAIL after it, so a BEGIN without a
 * result marks a write cut short. Batches become SettingsBatch objects on the inner store, kept as
 * a stack.
 */
#include "platform/engine/settings_trace.h"

namespace engine {

std::unique_ptr<TracingSettingsStore> TracingSettingsStore::Open(std::unique_ptr<SettingsStore> inner,
                                                                 const std::string& path) {
  // Append mode keeps the lines of earlier runs.
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f || !inner) {
    if (f) std::fclose(f);
    return nullptr;
  }
  return std::unique_ptr<TracingSettingsStore>(new TracingSettingsStore(std::move(inner), f));
}

TracingSettingsStore::~TracingSettingsStore() {
  // Batches still open roll back here, while the inner store they refer to exists.
  batches_.clear();
  std::fclose(journal_);
}

// Keeps each record on one line with its fields intact. The backslash is escaped too, so a real
// tab and a backslash followed by t stay distinct.
std::string TracingSettingsStore::Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

void TracingSettingsStore::Line(const std::string& line) {
  std::fputs(line.c_str(), journal_);
  std::fputc('\n', journal_);
  // Into the kernel at once: a killed process loses nothing it wrote.
  std::fflush(journal_);
}

bool TracingSettingsStore::Traced(std::string_view key, bool ok) {
  Line(std::string(ok ? "OK\t" : "FAIL\t") + Escape(key));
  return ok;
}

bool TracingSettingsStore::SetInt(std::string_view key, int32_t value) {
  std::string v = std::to_string(value);
  Line("BEGIN\tint\t" + Escape(key) + "\t" + v);
  return Traced(key, inner_->SetInt(key, value));
}

bool TracingSettingsStore::SetString(std::string_view key, std::string_view value) {
  std::string v = Escape(value);
  Line("BEGIN\ttext\t" + Escape(key) + "\t" + v);
  return Traced(key, inner_->SetString(key, value));
}

bool TracingSettingsStore::DeleteKey(std::string_view key) {
  // The trailing tab leaves an empty value field, giving the four fields that the set lines have.
  Line("BEGIN\tdelete\t" + Escape(key) + "\t");
  return Traced(key, inner_->DeleteKey(key));
}

bool TracingSettingsStore::DeleteAll() {
  Line("BEGIN\tclear\t*\t");
  return Traced("*", inner_->DeleteAll());
}

void TracingSettingsStore::BeginBatch() {
  Line("BATCH");
  batches_.push_back(std::make_unique<SettingsBatch>(*inner_));
}

bool TracingSettingsStore::CommitBatch() {
  if (batches_.empty()) return false;
  Line("COMMIT");
  bool ok = batches_.back()->Commit();
  batches_.pop_back();
  Line(ok ? "COMMITTED" : "UNCOMMITTED");
  return ok;
}

void TracingSettingsStore::RollbackBatch() {
  if (batches_.empty()) return;
  Line("ROLLBACK");
  // Destroying the uncommitted SettingsBatch is what rolls the inner store back.
  batches_.pop_back();
}

}  // namespace engine
