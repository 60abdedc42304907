// The look-up list steps: registrations, airports, names, students, device types.
// Not built yet: an empty step leaves the app's table as received.
#include "forms/FormMain.h"

void TFormMain::PushRegistrations() {}
void TFormMain::PushAirports() {}
void TFormMain::PushPicNames() {}
void TFormMain::PushCopilotNames() {}
void TFormMain::PushStudentCodes() {}
void TFormMain::PushSimDeviceTypes() {}
