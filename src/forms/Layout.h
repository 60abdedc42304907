// The component layouts of the main form, declared once: desktop tables and
// queries with their SQL texts, buffer field lists, the dialog and the timer.
#pragma once

class TFormMain;

void LayoutDesktopComponents(TFormMain& form);  // nxTable*, nxQuery* (forms/DesktopComponents.cpp)
void LayoutBuffers(TFormMain& form);            // ClientDataSet* field lists (forms/Buffers.cpp)
void LayoutRunComponents(TFormMain& form);      // JSDialog1, Timer1, the app-file components (forms/RunComponents.cpp)
