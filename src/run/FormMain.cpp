/*
 * Wires the main form's events and lays out its components; the synchronisation run itself starts
 * from OnCreate.
 */
#include "forms/FormMain.h"

#include "forms/FormDM.h"
#include "forms/Layout.h"
#include "startup/RunState.h"

TFormMain::TFormMain() {
  Name = "FormMain";
  Enabled = false;
  // These handlers capture this, so the form must stay at one address.
  OnCreate = [this](TComponent* sender) { FormCreate(sender); };
  OnActivate = [this](TComponent* sender) { FormActivate(sender); };
  OnClose = [this](TComponent* sender, int& action) { FormClose(sender, action); };
  LayoutDesktopComponents(*this);
  LayoutBuffers(*this);
  LayoutRunComponents(*this);
}

TFormMain::~TFormMain() = default;
