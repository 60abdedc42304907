// Methods of the main form whose work is not built yet. Each change that builds
// one removes it from here.
#include "forms/FormMain.h"
