/*
 * Shows native file choosers and reports each outcome through a callback. Every call to show
 * allocates a DialogRun, which travels as the signal data. Both the user's answer and the
 * destruction of the page view end in on_response, which unhooks the signals, destroys the dialog,
 * frees the run and calls back. DesktopDialogs keeps no list of dialogs, so raise searches GTK's
 * toplevel windows instead.
 */
#include "platform/desktop/desktop_dialogs.h"

#include <memory>
#include <optional>
#include <string>

namespace tov::platform {

namespace {

struct DialogRun {
  // The run owns this reference. GTK does not keep a native dialog alive by itself, so dropping it
  // early would end the dialog.
  GtkFileChooserNative* dialog = nullptr;
  DialogCallback done;
  GtkWidget* page = nullptr;  // weak: the content view whose closing ends the dialog
  gulong page_closed = 0;
};

// Must happen before the run is freed, since the page holds the run's address in both its handler
// and its weak pointer. If the page is already finalized, the weak pointer has become null and
// nothing is left to undo.
void forget_page(DialogRun& run) {
  if (!run.page) return;
  g_signal_handler_disconnect(run.page, run.page_closed);
  g_object_remove_weak_pointer(G_OBJECT(run.page), reinterpret_cast<gpointer*>(&run.page));
  run.page = nullptr;
}

GtkFileChooserAction action_of(DialogKind kind) {
  switch (kind) {
    case DialogKind::OpenFile:
      return GTK_FILE_CHOOSER_ACTION_OPEN;
    case DialogKind::SaveFile:
      return GTK_FILE_CHOOSER_ACTION_SAVE;
    case DialogKind::SelectFolder:
      return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  }
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogRun> run(static_cast<DialogRun*>(data));
  forget_page(*run);
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    // An accepted choice without a local path gives null here and is reported as nothing chosen.
    if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = path;
      g_free(path);
    }
  }
  // The handler goes before the dialog is destroyed, so no further response can reach the run,
  // which is freed on return.
  g_signal_handlers_disconnect_by_data(dialog, data);
  gtk_native_dialog_destroy(dialog);
  g_object_unref(run->dialog);
  // Called last, when the dialog is gone and the page is unhooked, so the callback may open
  // another dialog.
  if (run->done) run->done(std::move(chosen));
}

// The tab whose page the dialog is for closed, or its window: the dialog ends as cancelled, as a
// dialog of a page that is gone would answer for nothing.
void on_page_closed(GtkWidget*, gpointer data) {
  auto* run = static_cast<DialogRun*>(data);
  // Called directly, as the dialog itself has emitted no response. It disconnects the very handler
  // now running, which GLib allows.
  on_response(GTK_NATIVE_DIALOG(run->dialog), GTK_RESPONSE_CANCEL, run);
}

}  // namespace

void DesktopDialogs::show(const DialogRequest& request, GtkWindow* parent, GtkWidget* page_view,
                          DialogCallback done) {
  GtkFileChooserAction action = action_of(request.kind);
  const char* accept = request.kind == DialogKind::SaveFile       ? "_Save"
                       : request.kind == DialogKind::SelectFolder ? "_Select"
                                                                  : "_Open";
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request.title.empty() ? nullptr : request.title.c_str(), parent, action, accept, "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), parent != nullptr);
  for (const auto& filter : request.filters) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.name.c_str());
    for (const auto& pattern : filter.patterns) gtk_file_filter_add_pattern(f, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, f);  // takes the floating reference
  }
  if (!request.start_folder.empty())
    gtk_file_chooser_set_current_folder(chooser, request.start_folder.c_str());
  if (request.kind == DialogKind::SaveFile) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.file_name.empty())
      gtk_file_chooser_set_current_name(chooser, request.file_name.c_str());
  }
  auto* run = new DialogRun{dialog, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), run);
  if (page_view) {
    run->page = page_view;
    // GLib writes null through this address when the page is finalized, so the run must stay at a
    // fixed place on the heap.
    g_object_add_weak_pointer(G_OBJECT(page_view), reinterpret_cast<gpointer*>(&run->page));
    run->page_closed = g_signal_connect(page_view, "destroy", G_CALLBACK(on_page_closed), run);
  }
  // Shown only after the handlers are connected, so no answer can be missed.
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void DesktopDialogs::raise(GtkWindow* parent) {
  if (!parent) return;
  // Without a portal the native dialog is a file chooser window of ours, transient for its parent.
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    GtkWindow* window = GTK_WINDOW(l->data);
    if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)) &&
        gtk_window_get_transient_for(window) == parent) {
      gtk_window_present(window);
    }
  }
  // Only the list is ours to free, not the windows in it.
  g_list_free(windows);
}

}  // namespace tov::platform
