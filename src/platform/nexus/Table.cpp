// Placeholder: the desktop tables and queries are built on SQLite in their own change.
#include "platform/nexus/Nexus.h"

namespace {
[[noreturn]] void NotBuilt() { throw EDatabaseError("desktop tables are not available yet"); }
}  // namespace

int TnxTable::RecordCount() { NotBuilt(); }
void TnxTable::SetKeyRange(const std::vector<TValue>&, const std::vector<TValue>&) { NotBuilt(); }
void TnxTable::CancelKeyRange() {}
bool TnxTable::LocateRecord(const std::string&, const std::vector<TValue>&) { NotBuilt(); }
void TnxTable::ClearTable() { NotBuilt(); }
void TnxTable::InternalOpen() { NotBuilt(); }
void TnxTable::InternalClose() {}
bool TnxTable::InternalFirst() { NotBuilt(); }
bool TnxTable::InternalNext() { NotBuilt(); }
bool TnxTable::InternalLast() { NotBuilt(); }
void TnxTable::InternalInitRecord(std::vector<TValue>& values) { TDataSet::InternalInitRecord(values); }
void TnxTable::InternalPost(bool, bool) { NotBuilt(); }
bool TnxTable::InternalDelete() { NotBuilt(); }
void TnxTable::InternalRefresh() {}

TParam& TnxQuery::ParamByName(const std::string& name) {
  for (auto& p : params_)
    if (SameText(p.Name, name)) return p;
  params_.push_back(TParam{name, TValue{}, false});
  return params_.back();
}
void TnxQuery::InternalOpen() { NotBuilt(); }
void TnxQuery::InternalClose() {}
bool TnxQuery::InternalFirst() { NotBuilt(); }
bool TnxQuery::InternalNext() { NotBuilt(); }
