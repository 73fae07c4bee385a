#include "platform/pages/page_leave.h"

#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "browser/model/browser_state.h"
#include "browser/tabs/tab_close.h"
#include "platform/ground/trace.h"
#include "platform/pages/page_signals.h"
#include "platform/shell/gtk_shell.h"
#include "platform/shell/shell_app.h"

namespace tov::platform {

namespace {

constexpr const char* kLeaveKey = "tov-page-leave";
constexpr const char* kServedKey = "tov-page-leave-served";
// The address a page is asked by: nothing ever answers it.
constexpr const char* kLeaveScheme = "tovrelin-leave";
constexpr const char* kLeavePrefix = "tovrelin-leave:";
// How long a page may take to agree or to ask before it goes without its answer: a page that
// loops in its beforeunload, or whose web process hangs, keeps nothing open. Long enough for a
// page that answers on a busy machine.
constexpr guint kPageAnswerMs = 10000;

enum class Stage {
  Idle,
  AskingPage,    // its beforeunload runs
  AskingPerson,  // the page asks the person
  Left,          // the page let itself go, or the person said Leave: its close is on the way
  LateClose,     // went without answering: its close is on the way
};

struct LeaveCheck {
  ShellApp* app = nullptr;
  WebKitWebView* view = nullptr;  // the owner
  std::string view_label;
  Stage stage = Stage::Idle;
  // The address this asking navigates to (none between askings): fresh each time, so a late
  // navigation of an earlier asking is no answer to this one.
  std::string address;
  // The asking navigation is the engine's current load: its events are no page's.
  bool navigating = false;
  // Within the engine's close request: a close now is the answer of a page without beforeunload.
  bool in_try_close = false;
  bool agreed_in_call = false;
  // The request for the address, kept unanswered while the page waits to close.
  WebKitURISchemeRequest* held = nullptr;
  std::vector<LeaveDone> waiting;
  guint answer_limit = 0;
  WebKitScriptDialog* engine_dialog = nullptr;
  GtkWidget* prompt = nullptr;
  // The page's own last alert, confirm or prompt, which the engine shows in the view: while it
  // is unanswered the page can run nothing else, its beforeunload neither.
  WebKitScriptDialog* page_dialog = nullptr;

  ~LeaveCheck() {
    if (answer_limit) g_source_remove(answer_limit);
    release_held();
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
    if (page_dialog) webkit_script_dialog_unref(page_dialog);
  }

  // The close of the page dismisses the page's own dialog, as its Cancel would: the page goes on
  // and can answer the close. One answered already is left as it is.
  void dismiss_page_dialog() {
    if (!page_dialog) return;
    webkit_script_dialog_close(page_dialog);
    webkit_script_dialog_unref(page_dialog);
    page_dialog = nullptr;
  }

  // The unfinished navigation ends as a failed load, which leaves the page where it was.
  void release_held() {
    if (!held) return;
    GError* error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the close was called off");
    webkit_uri_scheme_request_finish_error(held, error);
    g_error_free(error);
    g_object_unref(held);
    held = nullptr;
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

bool is_leave_address(const char* uri) {
  return uri && g_str_has_prefix(uri, kLeavePrefix);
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
  // The person kept the page: what they typed after the close goes to it now.
  GtkShell* shell = check.app ? check.app->gtk_shell() : nullptr;
  if (answer == LeaveAnswer::Stay && shell) {
    if (auto window = shell->window_of_view(check.view_label)) {
      shell->keys().close_called_off(*window);
    }
  }
}

// The page let itself go before its close was done, and the close is called off (another page of
// its window said Cancel): it stays as it was.
void withdraw(LeaveCheck& check) {
  if (check.stage != Stage::Left) return;
  check.stage = Stage::Idle;
  check.address.clear();
  check.release_held();
}

gboolean on_no_answer(gpointer data) {
  auto* check = static_cast<LeaveCheck*>(data);
  check->answer_limit = 0;
  if (check->stage != Stage::AskingPage) return G_SOURCE_REMOVE;
  trace("view " + check->view_label + " did not answer its close: it goes");
  check->address.clear();
  answer(*check, LeaveAnswer::Leave, Stage::LateClose);
  return G_SOURCE_REMOVE;
}

// ---- The asking navigation --------------------------------------------------------------------

// Only the navigation of the running asking goes; any other to the browser's address (a page's
// own) goes nowhere. None reaches the browser's navigation handling.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!is_leave_address(uri)) return FALSE;
  LeaveCheck* check = find_check(view);
  if (check && check->stage == Stage::AskingPage && check->address == uri) {
    check->navigating = true;
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// The asking navigation's load is hidden from the browser's handlers: no history, no new page,
// no loading tab. It ends with the engine's FINISHED once the navigation is given up.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  LeaveCheck* check = find_check(view);
  if (!check || !check->navigating) return;
  if (event == WEBKIT_LOAD_FINISHED) check->navigating = false;
  g_signal_stop_emission_by_name(view, "load-changed");
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* failing_uri, GError*, gpointer) {
  return is_leave_address(failing_uri) ? TRUE : FALSE;
}

void on_loading_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  LeaveCheck* check = find_check(view);
  if (check && check->navigating) g_signal_stop_emission_by_name(view, "notify::is-loading");
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  LeaveCheck* check = find_check(view);
  if (!check) return;
  check->navigating = false;
  if (check->held) {
    g_object_unref(check->held);
    check->held = nullptr;
  }
  // What the page held is gone with its process: nothing is left to ask.
  if (check->stage == Stage::AskingPage) {
    check->address.clear();
    answer(*check, LeaveAnswer::Leave, Stage::Idle);
  }
}

// The page's beforeunload let it go: the engine asks for the address. The request stays
// unanswered, so the page stays in place until its view is closed.
void on_leave_request(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  LeaveCheck* check = view ? find_check(view) : nullptr;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const bool asked =
      check && uri && !check->held && check->stage == Stage::AskingPage && check->address == uri;
  if (!asked) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "nothing here");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  check->held = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  trace("view " + check->view_label + " lets itself be closed");
  answer(*check, LeaveAnswer::Leave, Stage::Left);
}

// The browser's own load of an address of its own: the engine runs the page's beforeunload first,
// and lets the page ask only when the user acted in it.
void ask_by_load(LeaveCheck& check) {
  char* token = g_uuid_string_random();
  check.address = std::string(kLeavePrefix) + token;
  g_free(token);
  webkit_web_view_load_uri(check.view, check.address.c_str());
}

// The view closes: an answer still coming is no one's.
void on_view_destroy(GtkWidget* widget, gpointer) {
  LeaveCheck* check = find_check(WEBKIT_WEB_VIEW(widget));
  if (!check) return;
  check->address.clear();
  check->release_held();
}

// ---- The person -------------------------------------------------------------------------------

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
  trace("view " + check->view_label +
        (leave ? ": the person leaves the page" : ": the person stays"));
  // Any load of the asking still to come goes nowhere: the person's word is the answer.
  const bool loaded = !check->address.empty();
  check->address.clear();
  if (!leave && loaded) {
    // The engine gives a navigation up without a load of its own, but keeps its address as the
    // view's, loading, until a next load of the browser's is settled: one refused at once puts
    // the page's own address back.
    check->navigating = false;
    webkit_web_view_load_uri(check->view, kLeavePrefix);
  }
  // The person's word is final: on Leave the tab goes now, not when the engine says so.
  answer(*check, leave ? LeaveAnswer::Leave : LeaveAnswer::Stay, leave ? Stage::Left : Stage::Idle);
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

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer app) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    // Shown by the engine; kept, so that a close of the view can end it.
    LeaveCheck& check = check_of(*static_cast<ShellApp*>(app), view);
    if (check.page_dialog) webkit_script_dialog_unref(check.page_dialog);
    check.page_dialog = webkit_script_dialog_ref(dialog);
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
    app->spawn_task(
        [app, tab = check->view_label] { browser::bring_asking_tab_forward(*app, tab); });
  }
  show_prompt(*check);
  return TRUE;
}

// ---- Windows --------------------------------------------------------------------------------

std::set<std::string>& windows_asking() {
  static std::set<std::string> labels;
  return labels;
}

// Pages asked in turn before they all go together: a window's, or every window's.
struct LeaveRun {
  ShellApp* app = nullptr;
  // The window whose pages are asked; none: every window's.
  std::optional<std::string> window_label;
  // Strip order, window after window; a tab opened while the pages are asked joins at the end.
  std::vector<std::string> views;
  std::set<std::string> known;
  std::size_t next = 0;
  // The answer, once a page said Stay (the pages asked before it withdrawn) or all agreed.
  std::function<void(LeaveAnswer)> finish;
};

// The pages asked so far that let themselves go stay as they were: their window is kept.
void withdraw_asked(const LeaveRun& run) {
  GtkShell* shell = run.app->gtk_shell();
  for (std::size_t i = 0; shell && i < run.next && i < run.views.size(); ++i) {
    WebKitWebView* view = shell->web_view(run.views[i]);
    if (LeaveCheck* check = view ? find_check(view) : nullptr) withdraw(*check);
  }
}

// The tabs' views of the window, or of every window when `window_label` is none.
std::vector<std::string> strip_views(ShellApp& app, const std::optional<std::string>& window_label) {
  std::vector<std::string> labels;
  auto state = app.try_state<browser::BrowserState>();
  if (!state) return labels;
  state->windows.with([&](std::vector<browser::BrowserWindow>& windows) {
    for (const auto& window : windows) {
      if (window_label && window.label != *window_label) continue;
      for (const auto& tab : window.tabs) labels.push_back(tab.label);
    }
  });
  return labels;
}

// The tabs opened in the run's windows since their pages were listed join the run, to be asked
// after the others: they go with the rest. False when there is none.
bool take_new_views(LeaveRun& run) {
  bool added = false;
  for (auto& label : strip_views(*run.app, run.window_label)) {
    if (!run.known.insert(label).second) continue;
    run.views.push_back(std::move(label));
    added = true;
  }
  return added;
}

// Asks the pages from the next one on; true when every one of them agreed at once.
bool ask_in_turn(const std::shared_ptr<LeaveRun>& run) {
  GtkShell* shell = run->app->gtk_shell();
  while (shell && (run->next < run->views.size() || take_new_views(*run))) {
    WebKitWebView* view = shell->web_view(run->views[run->next++]);
    if (!view || !find_page_view_data(view)) continue;
    auto agreed = ask_page_to_leave(*run->app, view, [run](LeaveAnswer answer) {
      if (answer == LeaveAnswer::Leave && !ask_in_turn(run)) return;
      if (answer == LeaveAnswer::Stay) withdraw_asked(*run);
      run->finish(answer);
    });
    if (!agreed) return false;
  }
  return true;
}

}  // namespace

std::optional<LeaveAnswer> ask_page_to_leave(ShellApp& app, WebKitWebView* view, LeaveDone done) {
  LeaveCheck& check = check_of(app, view);
  if (check.stage == Stage::AskingPage || check.stage == Stage::AskingPerson) {
    check.waiting.push_back(std::move(done));
    return std::nullopt;
  }
  // It let itself go already; its close is on the way.
  if (check.stage == Stage::Left) return LeaveAnswer::Leave;
  check.stage = Stage::AskingPage;
  check.address.clear();
  check.dismiss_page_dialog();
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
  if (check.stage == Stage::AskingPage && !check.answer_limit) {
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
      // The engine's close may be its own clock running out on a page whose process has not yet
      // run its beforeunload: it is no answer. The page is asked again by the browser's own load,
      // which waits for it; a question the page puts meanwhile is the one question.
      if (check->address.empty()) ask_by_load(*check);
      return true;
    case Stage::AskingPerson:
    case Stage::Left:
    case Stage::LateClose:
      return true;
    case Stage::Idle:
      return false;
  }
  return false;
}

void attach_page_leave(ShellApp& app, WebKitWebView* view, const ContentViewInfo&) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), &app);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "notify::is-loading", G_CALLBACK(on_loading_changed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroy), nullptr);
  // A page slow to answer: whether its process is busy, as the engine finds it.
  if (tracing()) {
    g_signal_connect(
        view, "notify::is-web-process-responsive",
        G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer) {
          const auto* check = find_check(view);
          if (!check) return;
          trace("view " + check->view_label +
                (webkit_web_view_get_is_web_process_responsive(view) ? " responds again"
                                                                     : " does not respond"));
        }),
        nullptr);
  }
}

void serve_page_leave(WebKitWebContext* context) {
  if (g_object_get_data(G_OBJECT(context), kServedKey)) return;
  g_object_set_data(G_OBJECT(context), kServedKey, GINT_TO_POINTER(1));
  webkit_web_context_register_uri_scheme(context, kLeaveScheme, on_leave_request, nullptr, nullptr);
}

bool hold_window_close(ShellApp& app, const std::string& window_label) {
  // Already asking: the close the user asked for again is the same one.
  if (windows_asking().count(window_label)) return true;
  auto run = std::make_shared<LeaveRun>();
  run->app = &app;
  run->window_label = window_label;
  run->finish = [&app, window_label](LeaveAnswer answer) {
    windows_asking().erase(window_label);
    if (answer == LeaveAnswer::Stay) return;
    if (GtkShell* shell = app.gtk_shell()) shell->close_window(window_label);
  };
  if (ask_in_turn(run)) return false;
  windows_asking().insert(window_label);
  return true;
}

void ask_every_page_to_leave(ShellApp& app, LeaveDone done) {
  auto run = std::make_shared<LeaveRun>();
  run->app = &app;
  run->finish = std::move(done);
  if (ask_in_turn(run)) run->finish(LeaveAnswer::Leave);
}

void call_back_every_page(ShellApp& app) {
  GtkShell* shell = app.gtk_shell();
  if (!shell) return;
  for (const auto& label : strip_views(app, std::nullopt)) {
    WebKitWebView* view = shell->web_view(label);
    if (LeaveCheck* check = view ? find_check(view) : nullptr) withdraw(*check);
  }
}

}  // namespace tov::platform
