#include "startup/ProgramEntry.h"

int main() { return ProgramEntry(); }
