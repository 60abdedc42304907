// In-memory buffers (client datasets) with a fixed field list.
// Placeholder interface: built in full with the mapping frame.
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
  // Deletes every row.
  void EmptyBuffer();
  // Keeps no log of changes.
  void StopChangeLog();
  int RecordCount() override;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool InternalFirst() override;
  bool InternalNext() override;
};
