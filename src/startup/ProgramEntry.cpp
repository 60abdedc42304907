#include "startup/ProgramEntry.h"

#include <exception>

#include "forms/FormDM.h"
#include "forms/FormMain.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Locale.h"
#include "startup/RunState.h"

int ProgramEntry() {
  LoadLocaleFormatSettings();
  TApplication app;
  Application = &app;
  try {
    app.Initialize();
    app.ShowMainForm = false;
    app.Title = "Tavrin Velmar";
    // The data module first: every desktop table of the main form names its database.
    app.CreateForm(FormDM);
    if (!StartAborted) {
      app.CreateForm(FormMain);
      app.Run();
    }
  } catch (const std::exception& failure) {
    app.HandleException(failure);
  } catch (...) {
  }
  app.ReleaseForms();
  FormMain = nullptr;
  FormDM = nullptr;
  Application = nullptr;
  return 0;
}
