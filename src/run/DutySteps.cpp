// The duty steps: duty days both ways, the duty-limit table's upgrade and push.
// Not built yet: an empty step leaves the app's table as received.
#include "forms/FormMain.h"

void TFormMain::SyncDutyHours() {}
void TFormMain::UpgradeFdpTable() {}
void TFormMain::PushFdpTable() {}
