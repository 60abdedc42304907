// The mapping frame: the walkers and the per-record shape of both directions.
//
// Each kind has one entry below that names what the frame needs of it: for the
// desktop-to-app kinds the source dataset, the buffer and two body steps (an
// optional test before the append, and the fill of the appended row); for the
// app-to-desktop kinds the target table, how the new record is placed (appended,
// or replacing the record of the same date), the zero-fill range and two body
// steps (an optional test before the transaction, and the fill of the placed
// record; flights add a test after the fill that may leave the row out after
// all, and are told when a walk starts and ends). The body steps are TFormMain
// members defined by the table mappings;
// everything else (dispatch, read-only skip, transaction, cancel and rollback
// guards, posting) happens here, once for all kinds.
#include <optional>

#include "forms/FormDM.h"
#include "forms/FormMain.h"
#include "startup/RunState.h"

namespace {

struct PCSteps {
  TDataSet* source;
  TClientDataSet* buffer;
  bool (TFormMain::*before)();  // nullptr: every record gives a row
  void (TFormMain::*fill)();
};

std::optional<PCSteps> PCStepsOf(TFormMain& f, uint8_t kind) {
  switch (kind) {
    case pcAC:
      return PCSteps{&f.nxQuery2, &f.ClientDataSet1, &TFormMain::pcACBefore, &TFormMain::pcACFill};
    case pcDH:
      return PCSteps{&f.nxTable5, &f.ClientDataSet3, nullptr, &TFormMain::pcDHFill};
    case pcFR:
      return PCSteps{&f.nxTable1, &f.ClientDataSet4, &TFormMain::pcFRBefore, &TFormMain::pcFRFill};
    case pcFDP:
      return PCSteps{&f.nxTable7, &f.ClientDataSet5, nullptr, &TFormMain::pcFDPFill};
    case pcSR:
      return PCSteps{&f.nxTable9, &f.ClientDataSet7, nullptr, &TFormMain::pcSRFill};
    default:
      return std::nullopt;
  }
}

struct PPCSteps {
  TnxTable* target;
  bool replaceSameDate;  // ppcDH: the record of the row's date is replaced
  int zeroFrom, zeroTo;  // field positions, both included; zeroFrom < 0: none
  bool (TFormMain::*before)();  // nullptr: no test
  void (TFormMain::*fill)();
  // After the fill: true leaves the row out, the record cancelled (nullptr: none).
  bool (TFormMain::*held)() = nullptr;
  // Told when a walk starts (true) and ends (false); nullptr: not told.
  void (TFormMain::*walk)(bool starts) = nullptr;
};

std::optional<PPCSteps> PPCStepsOf(TFormMain& f, uint8_t kind) {
  switch (kind) {
    case ppcFR:
      return PPCSteps{&f.nxTable4, false, 8, 36, &TFormMain::ppcFRBefore, &TFormMain::ppcFRFill,
                      &TFormMain::ppcFRHeld, &TFormMain::ppcFRWalk};
    case ppcDH:
      return PPCSteps{&f.nxTable5, true, -1, -1, nullptr, &TFormMain::ppcDHFill};
    case ppcSR:
      return PPCSteps{&f.nxTable9, false, 4, 20, &TFormMain::ppcSRBefore, &TFormMain::ppcSRFill};
    default:
      return std::nullopt;
  }
}

// Sets the floating-point (currency included) and 16-bit integer fields of the
// range to 0; every other kind keeps what the new record holds.
void ZeroFill(TDataSet& record, int from, int to) {
  for (int p = from; from >= 0 && p <= to; ++p) {
    TField* f = record.Fields(p);
    const TFieldType type = f->DataType();  // each kind is its own field class
    if (type == ftFloat || type == ftCurrency || type == ftSmallint) f->SetAsInteger(0);
  }
}

}  // namespace

void TFormMain::PCOverwitesPPC(uint8_t kind) {
  std::optional<PCSteps> steps = PCStepsOf(*this, kind);
  if (!steps) return;  // no source for a code that is no member
  TDataSet& source = *steps->source;
  source.First();
  while (!source.Eof()) {
    CopyPCRecordsToPPC(kind);
    source.Next();
  }
}

void TFormMain::PPCOverwitesPC(uint8_t kind) {
  std::optional<PPCSteps> steps = PPCStepsOf(*this, kind);
  if (steps && steps->walk) (this->*steps->walk)(true);
  try {
    DISQLite3UniDirQuery1.First();
    while (!DISQLite3UniDirQuery1.Eof()) {
      CopyPPCRecordsToPC(kind);
      DISQLite3UniDirQuery1.Next();
    }
  } catch (...) {
    if (steps && steps->walk) (this->*steps->walk)(false);
    throw;
  }
  if (steps && steps->walk) (this->*steps->walk)(false);
}

void TFormMain::CopyPCRecordsToPPC(uint8_t kind) {
  std::optional<PCSteps> steps = PCStepsOf(*this, kind);
  if (!steps) return;
  if (steps->before && !(this->*steps->before)()) return;
  steps->buffer->Append();
  (this->*steps->fill)();
  steps->buffer->Post();
}

void TFormMain::CopyPPCRecordsToPC(uint8_t kind) {
  std::optional<PPCSteps> steps = PPCStepsOf(*this, kind);
  if (!steps) return;  // reads nothing, not even READONLY
  // Rows the desktop sent come back marked; no value reads as 0.
  if (DISQLite3UniDirQuery1.FieldByName("READONLY")->AsInteger() != 0) return;
  if (steps->before && !(this->*steps->before)()) return;

  TnxDatabase& database = FormDM->nxDatabase1;
  TnxTable& target = *steps->target;
  database.BeginTransaction();
  try {
    if (steps->replaceSameDate) {
      TDateTime day = JulianDayToDate(DISQLite3UniDirQuery1.FieldByName("DATE")->AsFloat());
      if (target.LocateRecord("Date", {TValue(day)})) {
        target.Delete();
        target.Insert();
      } else {
        target.Append();
      }
    } else {
      target.Append();
    }
    bool held = false;
    try {
      ZeroFill(target, steps->zeroFrom, steps->zeroTo);
      (this->*steps->fill)();
      held = steps->held && (this->*steps->held)();
      if (held)
        target.Cancel();
      else
        target.Post();
    } catch (...) {
      // The failure raised is the one that counts, not one of the cancel.
      try {
        target.Cancel();
      } catch (...) {
      }
      throw;
    }
    if (held) {
      // Nothing was written; the transaction ends without a trace.
      database.RollbackTransaction();
      return;
    }
    database.CommitTransaction();
  } catch (...) {
    // Undoes the record and a deletion made for it.
    try {
      database.RollbackTransaction();
    } catch (...) {
    }
    throw;
  }
}
