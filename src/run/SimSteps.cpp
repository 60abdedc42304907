// The simulator step: sessions both ways.
// Not built yet: an empty step leaves the app's table as received.
#include "forms/FormMain.h"

void TFormMain::SyncSimRecords() {}
