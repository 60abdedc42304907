#include "forms/FormMain.h"
#include "forms/Layout.h"

void LayoutBuffers(TFormMain& form) { (void)form; }
