// The buffers of the main form. Their field lists (names, kinds, text widths and
// order) define the app tables written from them, so the order is part of the
// app's file layout: the app-to-desktop copies read some columns by position.
#include "forms/FormMain.h"
#include "forms/Layout.h"

namespace {

// Width is the longest text the column is declared for, and the same name may have a different
// width in another buffer: REGIST has 10 in ClientDataSet1 but 7 in ClientDataSet4, and LOC has 1
// for flights but 2 for simulator sessions.
TFieldDef Text(const char* name, int width) { return {name, ftString, width}; }
// Width 0, here and in Date, because the kind alone fixes the size of the value; only text columns
// carry a length.
TFieldDef Bool(const char* name) { return {name, ftBoolean, 0}; }
TFieldDef Date(const char* name) { return {name, ftDate, 0}; }

// Turns one field list into an open, empty buffer. The list is taken by value, so each call can
// pass a braced temporary that is then moved into the buffer instead of copied.
void Define(TClientDataSet& buffer, const char* name, std::vector<TFieldDef> defs) {
  buffer.Name = name;
  buffer.FieldDefs = std::move(defs);
  // Must come after FieldDefs is set, since the columns are built from those definitions; the
  // mapping code can append rows only to a buffer created this way.
  buffer.CreateDataSet();
}

}  // namespace

// Gives each buffer its columns before any record is copied into it. A field inserted in the
// middle shifts every later column, so readers by position would take the wrong one. The twelve
// limit texts in ClientDataSet6 follow the order of DutyLimit but not without a gap: counting from
// 0, DH7 to FH28 are columns 6 to 11, then PC_PPCRECS, SHOWPCRECS and REGDEFAULT come between, so
// DD7, index 6 in DutyLimit, is column 15 and not 12.
void LayoutBuffers(TFormMain& form) {
  // "AC": aircraft registrations.
  Define(form.ClientDataSet1, "ClientDataSet1", {Text("REGIST", 10), Bool("PT")});

  // "DH": duty days.
  Define(form.ClientDataSet3, "ClientDataSet3",
         {Date("DATE"), Text("DAY", 1), Text("DP1STIME", 5), Text("DP1ETIME", 5), Text("DP2STIME", 5),
          Text("DP2ETIME", 5), Text("DHOURS", 5), Text("DP1", 5), Text("DP2", 5), Bool("READONLY")});

  // "FR": flights, 39 fields.
  Define(form.ClientDataSet4, "ClientDataSet4",
         {Date("DATE"),         Text("FROM", 15),    Text("DEP", 5),     Text("TO", 15),    Text("ARR", 5),
          Text("REGIST", 7),    Bool("S_CREW"),      Text("CAPT", 15),   Text("COPILOT", 15), Text("STU", 3),
          Text("REMARKS", 50),  Text("COST", 6),     Text("DP1", 5),     Text("DP2", 5),    Text("DP3", 5),
          Text("DP4", 5),       Text("NP1", 5),      Text("NP2", 5),     Text("NP3", 5),    Text("NP4", 5),
          Text("RLF", 4),       Text("INST", 5),     Text("AUTOLANDS", 1), Text("ILS1", 1), Text("ILS2", 1),
          Text("ILS3", 1),      Text("LOC", 1),      Text("VOR", 1),     Text("NDB", 1),    Text("SRA", 1),
          Text("PAR", 1),       Text("GPS", 1),      Text("ARA", 1),     Text("DTO", 2),    Text("DLDG", 2),
          Text("NTO", 2),       Text("NLDG", 2),     Bool("READONLY"),   Bool("VALID")});

  // "FDP": the duty-limit table.
  Define(form.ClientDataSet5, "ClientDataSet5",
         {Text("F_CREW", 10), Text("STIME", 5), Text("ETIME", 5), Text("H1", 5), Text("H2", 5), Text("H3", 5),
          Text("H4", 5), Text("H5", 5), Text("H6", 5), Text("H7", 5), Text("H8", 5), Text("H9", 5),
          Text("H10", 5)});

  // "iPhoneConfig": the configuration record, 28 fields.
  Define(form.ClientDataSet6, "ClientDataSet6",
         {Text("P2DEFAULT", 15), Text("PICDEFAULT", 15), Text("DEPDEFAULT", 15), Bool("OPDEFAULT"),
          Bool("MINSFORMAT"),    Text("FDHCAT", 5),      Text("DH7", 5),         Text("DH14", 5),
          Text("DH28", 5),       Text("FH3", 5),         Text("FH7", 5),         Text("FH28", 5),
          Bool("PC_PPCRECS"),    Bool("SHOWPCRECS"),     Text("REGDEFAULT", 10), Text("DD7", 5),
          Text("DD14", 5),       Text("DD28", 5),        Text("FD3", 5),         Text("FD7", 5),
          Text("FD28", 5),       Bool("AUTOINST"),       Bool("AUTOILS"),        Text("COND_VER", 5),
          Text("DB_VER", 5),     Text("APPTYPE1", 5),    Text("APPTYPE2", 5),    Text("APPTYPE3", 5)});

  // "SR": simulator sessions.
  Define(form.ClientDataSet7, "ClientDataSet7",
         {Date("DATE"),      Text("TYPE", 10), Text("CODE", 10), Text("TEST", 25), Text("DUR", 5),
          Bool("INS"),       Text("STU", 3),   Text("ILS1", 2),  Text("ILS2", 2),  Text("ILS3", 2),
          Text("LOC", 2),    Text("VOR", 2),   Text("NDB", 2),   Text("SRA", 2),   Text("PAR", 2),
          Text("GPS", 2),    Text("DTO", 2),   Text("DLDG", 2),  Text("NTO", 2),   Text("NLDG", 2),
          Text("REMARKS", 50), Bool("READONLY"), Bool("VALID")});
}
