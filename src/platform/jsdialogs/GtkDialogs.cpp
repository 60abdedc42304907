#include "platform/jsdialogs/GtkDialogs.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// GTK shows UTF-8 only: bytes that are not (a file name in another encoding)
// become replacement characters rather than an empty label.
std::string Displayable(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

const char* ButtonLabel(TCommonButton button) { return button == cbCancel ? "_Cancel" : "_OK"; }
int ButtonResponse(TCommonButton button) { return button == cbCancel ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK; }

// GTK 3.24 draws no icon for a message type by itself.
const char* IconName(TMsgDlgType kind) {
  switch (kind) {
    case mtWarning:
      return "dialog-warning";
    case mtError:
      return "dialog-error";
    case mtInformation:
      return "dialog-information";
  }
  return "dialog-information";
}

bool SameView(const TJSDialogView& a, const TJSDialogView& b) {
  return a.title == b.title && a.instruction == b.instruction && a.marquee == b.marquee && a.topMost == b.topMost &&
         a.buttons == b.buttons && a.progressInterval == b.progressInterval;
}

gboolean RunPosted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}
void DeletePosted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

template <class T>
void DeleteContext(gpointer data, GClosure*) {
  delete static_cast<T*>(data);
}

}  // namespace

struct GtkDialogs::Impl {
  // The progress dialog's back-end: called on the run's thread, draws on the GTK thread.
  class DialogBackend : public IJSDialogBackend {
   public:
    explicit DialogBackend(Impl& impl) : impl_(impl) {}
    void Show(const TJSDialogView& view) override { impl_.ShowProgress(view); }
    void Update(const TJSDialogView& view) override { impl_.UpdateProgress(view); }
    void Hide() override { impl_.HideProgress(); }
    std::vector<TCommonButton> Pump(const TJSDialogView& view) override { return impl_.PumpProgress(view); }

   private:
    Impl& impl_;
  };

  class BoxBackend : public IMessageBoxBackend {
   public:
    explicit BoxBackend(Impl& impl) : impl_(impl) {}
    TCommonButton Show(const MessageBoxRequest& request) override { return impl_.ShowBox(request); }

   private:
    Impl& impl_;
  };

  // A click on a button of the progress window, as the GTK thread hands it over.
  struct Click {
    Impl* impl;
    TCommonButton button;
    uint64_t generation;
  };

  struct Box {
    std::vector<TCommonButton> buttons;
    std::promise<TCommonButton> answer;
  };

  std::thread thread;
  std::promise<bool> opened;
  DialogBackend dialog{*this};
  BoxBackend boxes{*this};

  // Shared by both threads: the clicks not yet pumped, and which window they
  // may come from (a click from a window already closed is dropped).
  std::mutex mutex;
  std::vector<TCommonButton> clicks;
  std::atomic<uint64_t> generation{0};

  // The run's thread only: what was last handed over for the progress window.
  bool shown = false;
  TJSDialogView posted;
  std::string echoed;

  // The GTK thread only: the progress window.
  GtkWidget* window = nullptr;
  GtkWidget* label = nullptr;
  GtkWidget* bar = nullptr;
  GtkWidget* buttonBox = nullptr;
  guint pulse = 0;
  int pulseInterval = 0;
  std::vector<TCommonButton> windowButtons;
  uint64_t windowGeneration = 0;

  // Runs fn on the GTK thread, in the order posted; returns at once.
  static void Post(std::function<void()> fn) {
    g_idle_add_full(G_PRIORITY_DEFAULT, RunPosted, new std::function<void()>(std::move(fn)), DeletePosted);
  }

  // The progress lines of the console go to stderr as well, for a run started from a terminal.
  void Echo(const TJSDialogView& view) {
    std::string line = view.title + ": " + view.instruction;
    if (line == echoed) return;
    echoed = line;
    std::fprintf(stderr, "[Progress] %s\n", line.c_str());
    std::fflush(stderr);
  }

  void ShowProgress(const TJSDialogView& view) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      clicks.clear();
    }
    uint64_t gen = ++generation;
    shown = true;
    posted = view;
    echoed.clear();
    Echo(view);
    Post([this, view, gen] {
      CloseWindow();
      OpenWindow(gen);
      Apply(view);
      gtk_widget_show_all(window);
      if (!view.marquee) gtk_widget_hide(bar);
      gtk_window_present(GTK_WINDOW(window));
    });
  }

  void UpdateProgress(const TJSDialogView& view) {
    if (!shown) return;
    posted = view;
    Echo(view);
    Post([this, view] {
      if (window) Apply(view);
    });
  }

  void HideProgress() {
    if (!shown) return;
    shown = false;
    ++generation;
    {
      std::lock_guard<std::mutex> lock(mutex);
      clicks.clear();
    }
    Post([this] { CloseWindow(); });
  }

  std::vector<TCommonButton> PumpProgress(const TJSDialogView& view) {
    if (!shown) return {};
    if (!SameView(view, posted)) UpdateProgress(view);
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<TCommonButton> taken;
    taken.swap(clicks);
    return taken;
  }

  static void OnClicked(GtkButton*, gpointer data) {
    auto* click = static_cast<Click*>(data);
    Impl* impl = click->impl;
    std::lock_guard<std::mutex> lock(impl->mutex);
    if (click->generation == impl->generation) impl->clicks.push_back(click->button);
  }

  static gboolean OnPulse(gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (impl->bar) gtk_progress_bar_pulse(GTK_PROGRESS_BAR(impl->bar));
    return G_SOURCE_CONTINUE;
  }

  // GTK thread: a new progress window; the buttons and texts come with Apply.
  void OpenWindow(uint64_t gen) {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_deletable(GTK_WINDOW(window), FALSE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_default_size(GTK_WINDOW(window), 420, -1);
    // The dialog offers Cancel alone; closing it from its frame does nothing.
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_true), nullptr);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 16);
    gtk_container_add(GTK_CONTAINER(window), box);

    label = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    pango_attr_list_insert(attrs, pango_attr_scale_new(1.15));
    gtk_label_set_attributes(GTK_LABEL(label), attrs);
    pango_attr_list_unref(attrs);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);

    bar = gtk_progress_bar_new();
    gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(bar), 0.02);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);

    buttonBox = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttonBox), GTK_BUTTONBOX_END);
    gtk_box_pack_end(GTK_BOX(box), buttonBox, FALSE, FALSE, 0);

    windowButtons.clear();
    pulseInterval = 0;
    windowGeneration = gen;
  }

  // GTK thread: the window's texts, settings and buttons as the view has them.
  void Apply(const TJSDialogView& view) {
    gtk_window_set_title(GTK_WINDOW(window), Displayable(view.title).c_str());
    gtk_label_set_text(GTK_LABEL(label), Displayable(view.instruction).c_str());
    gtk_window_set_keep_above(GTK_WINDOW(window), view.topMost);

    int interval = view.marquee ? std::max(view.progressInterval, 10) : 0;
    if (interval != pulseInterval) {
      if (pulse) g_source_remove(pulse);
      pulse = interval ? g_timeout_add(static_cast<guint>(interval), OnPulse, this) : 0;
      pulseInterval = interval;
    }
    gtk_widget_set_visible(bar, view.marquee);

    if (view.buttons != windowButtons) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(buttonBox));
      for (GList* c = children; c; c = c->next) gtk_widget_destroy(GTK_WIDGET(c->data));
      g_list_free(children);
      for (TCommonButton b : view.buttons) {
        GtkWidget* button = gtk_button_new_with_mnemonic(ButtonLabel(b));
        g_signal_connect_data(button, "clicked", G_CALLBACK(OnClicked), new Click{this, b, windowGeneration},
                              DeleteContext<Click>, GConnectFlags(0));
        gtk_container_add(GTK_CONTAINER(buttonBox), button);
        gtk_widget_show(button);
      }
      windowButtons = view.buttons;
    }
  }

  // GTK thread.
  void CloseWindow() {
    if (pulse) g_source_remove(pulse);
    pulse = 0;
    pulseInterval = 0;
    if (window) gtk_widget_destroy(window);
    window = label = bar = buttonBox = nullptr;
    windowButtons.clear();
  }

  static void OnResponse(GtkDialog* dialog, gint response, gpointer data) {
    auto* box = static_cast<Box*>(data);
    TCommonButton answer = box->buttons.empty() ? cbOK : box->buttons.front();
    bool found = false;
    for (TCommonButton b : box->buttons)
      if (ButtonResponse(b) == response) answer = b, found = true;
    // Closed from its frame or with Escape: Cancel where the box has it.
    if (!found && std::find(box->buttons.begin(), box->buttons.end(), cbCancel) != box->buttons.end())
      answer = cbCancel;
    box->answer.set_value(answer);
    gtk_widget_destroy(GTK_WIDGET(dialog));
  }

  // Run's thread: the box is built and shown on the GTK thread; the run waits
  // for its answer while the progress window, if any, goes on moving.
  TCommonButton ShowBox(const MessageBoxRequest& request) {
    std::fprintf(stderr, "[%s] %s%s%s\n", MsgDlgTypeName(request.kind), request.caption.c_str(),
                 request.caption.empty() ? "" : ": ", request.text.c_str());
    std::fflush(stderr);
    auto* box = new Box{request.buttons.empty() ? std::vector<TCommonButton>{cbOK} : request.buttons, {}};
    std::future<TCommonButton> answer = box->answer.get_future();
    Post([this, request, box] { OpenBox(request, box); });
    return answer.get();
  }

  // GTK thread.
  void OpenBox(const MessageBoxRequest& request, Box* box) {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), Displayable(request.caption).c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    // Above the progress window, which is kept on top.
    if (window) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(window));

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
    gtk_container_set_border_width(GTK_CONTAINER(row), 16);
    GtkWidget* image = gtk_image_new_from_icon_name(IconName(request.kind), GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
    GtkWidget* text = gtk_label_new(Displayable(request.text).c_str());
    gtk_label_set_xalign(GTK_LABEL(text), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 60);
    gtk_box_pack_start(GTK_BOX(row), text, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row, TRUE, TRUE, 0);

    for (TCommonButton b : box->buttons) gtk_dialog_add_button(GTK_DIALOG(dialog), ButtonLabel(b), ButtonResponse(b));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), ButtonResponse(box->buttons.front()));
    g_signal_connect_data(dialog, "response", G_CALLBACK(OnResponse), box, DeleteContext<Box>, GConnectFlags(0));
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
  }
};

std::unique_ptr<GtkDialogs> GtkDialogs::Open() {
  auto impl = std::make_unique<Impl>();
  std::future<bool> opened = impl->opened.get_future();
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] {
    // The run keeps its own locale handling; GTK must not change the process locale.
    gtk_disable_setlocale();
    // Keep-above works through X (XWayland under Wayland); any other display after it.
    gdk_set_allowed_backends("x11,*");
    if (!gtk_init_check(nullptr, nullptr)) {
      raw->opened.set_value(false);
      return;
    }
    raw->opened.set_value(true);
    gtk_main();
  });
  if (!opened.get()) {
    impl->thread.join();
    return nullptr;
  }
  return std::unique_ptr<GtkDialogs>(new GtkDialogs(std::move(impl)));
}

GtkDialogs::GtkDialogs(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GtkDialogs::~GtkDialogs() {
  Impl* impl = impl_.get();
  Impl::Post([impl] {
    impl->CloseWindow();
    gtk_main_quit();
  });
  impl->thread.join();
}

IJSDialogBackend& GtkDialogs::Dialog() { return impl_->dialog; }
IMessageBoxBackend& GtkDialogs::MessageBoxes() { return impl_->boxes; }
