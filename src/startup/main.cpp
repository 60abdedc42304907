/*
 * Runs the program with dialog back-ends that outlive everything in ProgramEntry.
 */
#include "startup/DialogBackends.h"
#include "startup/ProgramEntry.h"

int main() {
  DialogBackends dialogs;
  return ProgramEntry();
}
