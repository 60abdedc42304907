// In-memory buffers (client datasets): a fixed field list from FieldDefs, rows
// kept in memory in the order they were posted. A text stored in a buffer is
// cut to its field's width and loses its trailing blanks; a field never set in
// a row holds no value.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/DB.h"

struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftString;
  int Size = 0;
};

class TClientDataSet : public TDataSet {
 public:
  std::vector<TFieldDef> FieldDefs;
  // Creates the fields from FieldDefs and opens the buffer without rows.
  void CreateDataSet();
  // Deletes every row (a row being edited is cancelled first); opens the buffer
  // from FieldDefs when it is closed.
  void EmptyBuffer();
  // Keeps no log of changes. The buffer never keeps one; this records the wish.
  void StopChangeLog() { LogChanges = false; }
  bool LogChanges = true;
  int RecordCount() override;

  // Cut to the width (in characters), then without trailing blanks (the blank
  // character only), so a text of blanks is stored as the empty text.
  std::string AdjustText(const TField& field, const std::string& text) const override;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool InternalFirst() override;
  bool InternalNext() override;
  bool InternalLast() override;
  void InternalPost(bool is_new, bool append) override;
  bool InternalDelete() override;
  void InternalRefresh() override;

 private:
  void Load();
  std::vector<std::vector<TValue>> rows_;
  size_t cur_ = 0;  // the current row while rows_ is not empty
};
