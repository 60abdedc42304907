#include "forms/FormMain.h"
#include "forms/Layout.h"

void LayoutDesktopComponents(TFormMain& form) { (void)form; }
