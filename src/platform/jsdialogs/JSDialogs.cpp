#include "platform/jsdialogs/JSDialogs.h"

bool DialogUnicodeText = true;
