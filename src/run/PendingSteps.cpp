// Methods of the main form whose work is not built yet. Each change that builds
// one removes it from here.
#include "forms/FormMain.h"

// The field-by-field bodies of the record mapping: until a table's mapping is
// built, its kind appends or places empty records.
bool TFormMain::pcACBefore() { return true; }
void TFormMain::pcACFill() {}
void TFormMain::pcDHFill() {}
bool TFormMain::pcFRBefore() { return true; }
void TFormMain::pcFRFill() {}
void TFormMain::pcFDPFill() {}
void TFormMain::pcSRFill() {}
bool TFormMain::ppcFRBefore() { return true; }
void TFormMain::ppcFRFill() {}
void TFormMain::ppcDHFill() {}
bool TFormMain::ppcSRBefore() { return true; }
void TFormMain::ppcSRFill() {}
