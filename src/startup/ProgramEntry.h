#pragma once

// The program entry: application object, data module, main form, message loop.
// Returns the exit status, 0 on every path.
int ProgramEntry();
