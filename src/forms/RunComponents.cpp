// The run's own components: the progress dialog, the device-poll timer and the
// app-file components on their connection.
#include "forms/FormMain.h"
#include "forms/Layout.h"

// Configures the form's existing components in place and routes their events to its methods; the
// handlers hold the form by reference, so it must outlive them.
void LayoutRunComponents(TFormMain& form) {
  TJSDialog& dialog = form.JSDialog1;
  dialog.Name = "JSDialog1";
  dialog.DialogOptions = {doProgressBarMarquee, doTopMost};
  dialog.Buttons = {cbCancel};
  dialog.ProgressInterval = 10;
  dialog.Instruction = "Synchronising Tavrin - iPhone Databases...";
  dialog.OnControlClick = [&form](TComponent* sender, TCommonButton button, bool& handled) {
    form.JSDialog1ControlClick(sender, button, handled);
  };

  form.Timer1.Name = "Timer1";
  // Timer1Timer adds this interval to WaitElapsedMs on each failed poll, so 90 failures add up to
  // the 90000 ms wait bound.
  form.Timer1.Interval = 1000;
  // Off until startIphoneServer has bound the library and opened the link, because a tick calls
  // Sync_Connect.
  form.Timer1.SetEnabled(false);
  form.Timer1.OnTimer = [&form](TComponent* sender) { form.Timer1Timer(sender); };

  form.DISQLite3UniDirQuery1.Name = "DISQLite3UniDirQuery1";
  form.DISQLite3UniDirQuery1.Database = &form.DISQLite3Database1;
  form.DISQLite3DataSetImporter1.Database = &form.DISQLite3Database1;
}
