/*
 * Holds the rows of a dataset in a vector, with cur_ as the index of the current one. Moves and
 * deletes copy the row at cur_ into the base class's Buffer(), and posting copies Buffer() back
 * into rows_. Opening and closing both drop all rows.
 */
#include "platform/vcl/DBClient.h"

void TClientDataSet::CreateDataSet() {
  Close();
  Open();
}

void TClientDataSet::EmptyBuffer() {
  if (!Active()) return CreateDataSet();
  Cancel();
  rows_.clear();
  cur_ = 0;
  First();
}

int TClientDataSet::RecordCount() {
  CheckActive();
  return static_cast<int>(rows_.size());
}

std::string TClientDataSet::AdjustText(const TField& field, const std::string& text) const {
  std::string s = TDataSet::AdjustText(field, text);
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  s.resize(end);
  return s;
}

void TClientDataSet::InternalOpen() {
  for (const auto& d : FieldDefs) AddField(d.Name, d.DataType, d.Size);
  rows_.clear();
  cur_ = 0;
}

void TClientDataSet::InternalClose() {
  rows_.clear();
  cur_ = 0;
}

// Needs a row at cur_, so callers rule out an empty rows_ first.
void TClientDataSet::Load() { Buffer() = rows_[cur_]; }

bool TClientDataSet::InternalFirst() {
  cur_ = 0;
  if (rows_.empty()) return false;
  Load();
  return true;
}

bool TClientDataSet::InternalNext() {
  if (cur_ + 1 >= rows_.size()) return false;
  ++cur_;
  Load();
  return true;
}

bool TClientDataSet::InternalLast() {
  if (rows_.empty()) return false;
  cur_ = rows_.size() - 1;
  Load();
  return true;
}

void TClientDataSet::InternalPost(bool is_new, bool append) {
  if (!is_new) {
    rows_[cur_] = Buffer();
    return;
  }
  if (append || rows_.empty()) {
    rows_.push_back(Buffer());
    cur_ = rows_.size() - 1;
  } else {
    // The new row goes in before the current one; cur_ stays and so already points at it.
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(cur_), Buffer());
  }
}

bool TClientDataSet::InternalDelete() {
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(cur_));
  if (rows_.empty()) {
    cur_ = 0;
    return false;
  }
  // Deleting index 2 of three rows leaves two, so cur_ drops to 1.
  if (cur_ >= rows_.size()) cur_ = rows_.size() - 1;
  Load();
  return true;
}

void TClientDataSet::InternalRefresh() {
  if (!rows_.empty()) Load();
}
