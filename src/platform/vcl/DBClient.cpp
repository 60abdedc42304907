// Placeholder until the buffers are built.
#include "platform/vcl/DBClient.h"

void TClientDataSet::EmptyBuffer() {}
void TClientDataSet::StopChangeLog() {}
int TClientDataSet::RecordCount() { return 0; }
void TClientDataSet::InternalOpen() {
  for (const auto& d : FieldDefs) AddField(d.Name, d.DataType, d.Size);
}
void TClientDataSet::InternalClose() {}
bool TClientDataSet::InternalFirst() { return false; }
bool TClientDataSet::InternalNext() { return false; }
