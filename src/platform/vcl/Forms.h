// The application object: the hidden main form, the title, creating the data
// module and the main form with their creation handlers, the terminate request,
// message pumping and the report of a failure that nothing handled.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Something the message pump services: a timer, a dialog back-end, ...
class IMessageSource {
 public:
  virtual ~IMessageSource() = default;
  // Handle what is waiting; never blocks.
  virtual void Pump() = 0;
};

class TComponent {
 public:
  virtual ~TComponent() = default;
  std::string Name;
};

// A form or data module: its creation handler runs while the application creates it.
class TCustomForm : public TComponent {
 public:
  std::function<void(TComponent* sender)> OnCreate;
};

class TDataModule : public TCustomForm {};

class TForm : public TCustomForm {
 public:
  std::function<void(TComponent* sender)> OnActivate;
  std::function<void(TComponent* sender, int& action)> OnClose;
  bool Enabled = true;
};

class TApplication {
 public:
  TApplication();
  ~TApplication();

  void Initialize();
  // Whether the main form is shown when the loop starts; the program turns it off.
  bool ShowMainForm = true;
  std::string Title;

  // Creates a form or data module into the given global, runs its creation
  // handler, and keeps it until the application ends. A failure raised by the
  // handler is reported (HandleException) and does not escape.
  template <class T>
  void CreateForm(T*& global) {
    auto form = std::make_unique<T>();
    global = form.get();
    forms_.push_back(std::move(form));
    RunCreateHandler(*global);
  }

  // Asks the message loop to end; the request stays queued until the loop looks.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  // Handles the messages waiting: every registered source is pumped once.
  void ProcessMessages();
  // Runs the message loop until a terminate request is met.
  void Run();

  // Reports a failure that nothing handled: a message box with the application
  // title as caption, an error icon and OK.
  void HandleException(const std::exception& failure);

  void AddMessageSource(IMessageSource* source);
  void RemoveMessageSource(IMessageSource* source);

  // Releases the forms in reverse order of creation (the end of the process).
  void ReleaseForms();

 private:
  void RunCreateHandler(TCustomForm& form);
  std::vector<std::unique_ptr<TComponent>> forms_;
  std::vector<IMessageSource*> sources_;
  bool terminated_ = false;
};

// The one application object of the process.
extern TApplication* Application;

void TerminateApplication();
void ProcessPendingMessages();
