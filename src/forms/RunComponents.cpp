#include "forms/FormMain.h"
#include "forms/Layout.h"

void LayoutRunComponents(TFormMain& form) { (void)form; }
