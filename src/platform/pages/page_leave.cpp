#include "platform/pages/page_leave.h"

#include <memory>
#include <set>
#include <vector>

#include "browser/model/browser_state.h"
#include "browser/tabs/tab_close.h"
#include "platform/pages/page_signals.h"
#include "platform/shell/gtk_shell.h"
#include "platform/shell/shell_app.h"
#include "platform/ground/trace.h"

namespace tov::platform {

namespace {

constexpr const char* kLeaveKey = "tov-page-leave";
// How long a page may take to agree or to ask before it goes without its answer: a page that
// loops in its beforeunload, or whose web process hangs, keeps nothing open. Long enough for a
// page that answers on a busy machine (the engine itself gives up sooner on a process it finds
// unresponsive).
constexpr guint kPageAnswerMs = 10000;

enum class Stage {
  Idle,
  AskingPage,    // its beforeunload runs
  AskingPerson,  // the page asks the person
  LateClose,     // went without answering: the engine's close, should it come, is no request
};

struct LeaveCheck {
  ShellApp* app = nullptr;
  WebKitWebView* view = nullptr;  // the owner
  std::string view_label;
  Stage stage = Stage::Idle;
  bool in_try_close = false;
  bool agreed_in_call = false;
  std::vector<LeaveDone> waiting;
  guint answer_limit = 0;
  WebKitScriptDialog* engine_dialog = nullptr;
  GtkWidget* prompt = nullptr;

  ~LeaveCheck() {
    if (answer_limit) g_source_remove(answer_limit);
    // The view has gone: whoever waited for its page has nothing left to wait for.
    if (!waiting.empty()) {
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer data) -> gboolean {
            for (auto& done : *static_cast<std::vector<LeaveDone>*>(data)) {
              if (done) done(LeaveAnswer::Leave);
            }
            return G_SOURCE_REMOVE;
          },
          new std::vector<LeaveDone>(std::move(waiting)),
          [](gpointer data) { delete static_cast<std::vector<LeaveDone>*>(data); });
    }
    if (prompt) {
      g_signal_handlers_disconnect_by_data(prompt, this);
      gtk_widget_destroy(prompt);
    }
    if (engine_dialog) {
      webkit_script_dialog_close(engine_dialog);
      webkit_script_dialog_unref(engine_dialog);
    }
  }
};

LeaveCheck* find_check(WebKitWebView* view) {
  return static_cast<LeaveCheck*>(g_object_get_data(G_OBJECT(view), kLeaveKey));
}

LeaveCheck& check_of(ShellApp& app, WebKitWebView* view) {
  if (auto* check = find_check(view)) return *check;
  auto* check = new LeaveCheck;
  check->app = &app;
  check->view = view;
  if (auto* data = find_page_view_data(view)) check->view_label = data->view_label;
  g_object_set_data_full(G_OBJECT(view), kLeaveKey, check,
                         [](gpointer p) { delete static_cast<LeaveCheck*>(p); });
  return *check;
}

void answer(LeaveCheck& check, LeaveAnswer answer, Stage after) {
  if (check.answer_limit) g_source_remove(check.answer_limit);
  check.answer_limit = 0;
  check.stage = after;
  auto waiting = std::move(check.waiting);
  check.waiting.clear();
  for (auto& done : waiting) {
    if (done) done(answer);
  }
}

gboolean on_no_answer(gpointer data) {
  auto* check = static_cast<LeaveCheck*>(data);
  check->answer_limit = 0;
  if (check->stage != Stage::AskingPage) return G_SOURCE_REMOVE;
  trace("view " + check->view_label + " did not answer its close: it goes");
  answer(*check, LeaveAnswer::Leave, Stage::LateClose);
  return G_SOURCE_REMOVE;
}

void on_prompt_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* check = static_cast<LeaveCheck*>(data);
  const bool leave = response == GTK_RESPONSE_ACCEPT;
  g_signal_handlers_disconnect_by_data(dialog, check);
  check->prompt = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (check->engine_dialog) {
    webkit_script_dialog_confirm_set_confirmed(check->engine_dialog, leave);
    webkit_script_dialog_close(check->engine_dialog);
    webkit_script_dialog_unref(check->engine_dialog);
    check->engine_dialog = nullptr;
  }
  trace("view " + check->view_label + (leave ? ": the person leaves the page" : ": the person stays"));
  // The person's word is final: on Leave the tab goes now, not when the engine says so; its
  // close, should it come, is no request of the page's.
  answer(*check, leave ? LeaveAnswer::Leave : LeaveAnswer::Stay,
         leave ? Stage::LateClose : Stage::Idle);
}

// Held only by its own window: the window and the prompt form a group of their own, so the
// browser's other windows go on as before.
void hold_only_its_window(GtkWindow* parent) {
  if (!parent || gtk_window_has_group(parent)) return;
  GtkWindowGroup* group = gtk_window_group_new();
  gtk_window_group_add_window(group, parent);
  g_object_unref(group);
}

void show_prompt(LeaveCheck& check) {
  GtkWindow* parent = nullptr;
  if (auto* data = find_page_view_data(check.view)) {
    if (GtkShell* shell = check.app->gtk_shell()) parent = shell->gtk_window(current_window(*data));
  }
  hold_only_its_window(parent);
  GtkWidget* prompt = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", "Leave page?");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(prompt), "%s",
                                           "Changes you made may not be saved.");
  gtk_dialog_add_buttons(GTK_DIALOG(prompt), "_Cancel", GTK_RESPONSE_CANCEL, "_Leave",
                         GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(prompt), GTK_RESPONSE_ACCEPT);
  gtk_window_set_title(GTK_WINDOW(prompt), "Leave page?");
  check.prompt = prompt;
  g_signal_connect(prompt, "response", G_CALLBACK(on_prompt_response), &check);
  gtk_window_present(GTK_WINDOW(prompt));
  trace("view " + check.view_label + " asks before it closes");
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    return FALSE;
  }
  LeaveCheck* check = find_check(view);
  // A page left by a navigation: the engine's own question.
  if (!check || check->stage != Stage::AskingPage) return FALSE;
  if (check->answer_limit) g_source_remove(check->answer_limit);
  check->answer_limit = 0;
  check->stage = Stage::AskingPerson;
  check->engine_dialog = webkit_script_dialog_ref(dialog);
  if (!check->view_label.empty()) {
    ShellApp* app = check->app;
    app->spawn_task([app, tab = check->view_label] { browser::bring_asking_tab_forward(*app, tab); });
  }
  show_prompt(*check);
  return TRUE;
}

// ---- Windows --------------------------------------------------------------------------------

std::set<std::string>& windows_asking() {
  static std::set<std::string> labels;
  return labels;
}

struct WindowLeave {
  ShellApp* app = nullptr;
  std::string window_label;
  std::vector<std::string> views;  // strip order
  std::size_t next = 0;
};

// Asks the pages from the next one on; true when every one of them agreed at once.
bool ask_in_turn(const std::shared_ptr<WindowLeave>& run) {
  GtkShell* shell = run->app->gtk_shell();
  while (shell && run->next < run->views.size()) {
    WebKitWebView* view = shell->web_view(run->views[run->next++]);
    if (!view || !find_page_view_data(view)) continue;
    auto agreed = ask_page_to_leave(*run->app, view, [run](LeaveAnswer answer) {
      if (answer == LeaveAnswer::Leave && !ask_in_turn(run)) return;
      windows_asking().erase(run->window_label);
      if (answer == LeaveAnswer::Stay) return;
      if (GtkShell* shell = run->app->gtk_shell()) shell->close_window(run->window_label);
    });
    if (!agreed) return false;
  }
  return true;
}

std::vector<std::string> strip_views(ShellApp& app, const std::string& window_label) {
  std::vector<std::string> labels;
  auto state = app.try_state<browser::BrowserState>();
  if (!state) return labels;
  state->windows.with([&](std::vector<browser::BrowserWindow>& windows) {
    for (const auto& window : windows) {
      if (window.label != window_label) continue;
      for (const auto& tab : window.tabs) labels.push_back(tab.label);
    }
  });
  return labels;
}

}  // namespace

std::optional<LeaveAnswer> ask_page_to_leave(ShellApp& app, WebKitWebView* view, LeaveDone done) {
  LeaveCheck& check = check_of(app, view);
  if (check.stage == Stage::AskingPage || check.stage == Stage::AskingPerson) {
    check.waiting.push_back(std::move(done));
    return std::nullopt;
  }
  check.stage = Stage::AskingPage;
  check.in_try_close = true;
  check.agreed_in_call = false;
  // A page without a beforeunload (most pages) agrees within the call.
  webkit_web_view_try_close(view);
  check.in_try_close = false;
  if (check.agreed_in_call) {
    check.stage = Stage::Idle;
    return LeaveAnswer::Leave;
  }
  check.waiting.push_back(std::move(done));
  if (check.stage == Stage::AskingPage) {
    check.answer_limit = g_timeout_add(kPageAnswerMs, on_no_answer, &check);
  }
  return std::nullopt;
}

bool take_asked_close(WebKitWebView* view) {
  LeaveCheck* check = find_check(view);
  if (!check) return false;
  if (check->in_try_close) {
    check->agreed_in_call = true;
    return true;
  }
  switch (check->stage) {
    case Stage::AskingPage:
    case Stage::AskingPerson:
      trace("view " + check->view_label + " lets itself be closed");
      answer(*check, LeaveAnswer::Leave, Stage::Idle);
      return true;
    case Stage::LateClose:
      check->stage = Stage::Idle;
      return true;
    case Stage::Idle:
      return false;
  }
  return false;
}

void attach_page_leave(ShellApp&, WebKitWebView* view, const ContentViewInfo&) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  // The engine closes a page whose process it finds unresponsive without its beforeunload.
  if (tracing()) {
    g_signal_connect(view, "notify::is-web-process-responsive",
                     G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer) {
                       const auto* check = find_check(view);
                       if (!check) return;
                       trace("view " + check->view_label +
                             (webkit_web_view_get_is_web_process_responsive(view)
                                  ? " responds again"
                                  : " does not respond"));
                     }),
                     nullptr);
  }
}

bool hold_window_close(ShellApp& app, const std::string& window_label) {
  // Already asking: the close the user asked for again is the same one.
  if (windows_asking().count(window_label)) return true;
  auto run = std::make_shared<WindowLeave>();
  run->app = &app;
  run->window_label = window_label;
  run->views = strip_views(app, window_label);
  if (ask_in_turn(run)) return false;
  windows_asking().insert(window_label);
  return true;
}

}  // namespace tov::platform
