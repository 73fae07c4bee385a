/*
 * Answers a view's request for files with a native dialog and hands the choice, or a cancel, back
 * to the engine. Each request gets a heap record of its own, passed as data to two signals: the
 * dialog's response and the view's destroy. Whichever comes first runs finish, which cuts both
 * connections before it frees the record, so the other cannot reach it afterwards.
 */
#include "platform/pages/page_file_chooser.h"

#include <vector>

namespace tov::platform {

namespace {

// One shown chooser: the engine's request and the dialog (references of ours), and the view
// whose going ends them.
struct ChooserRun {
  WebKitFileChooserRequest* request = nullptr;
  GtkFileChooserNative* dialog = nullptr;
  GtkWidget* view = nullptr;  // weak
  gulong view_destroyed = 0;
};

void finish(ChooserRun* run, gint response) {
  // Null once the weak pointer was cleared: the view took its handler with it, and nothing is left
  // to disconnect.
  if (run->view) {
    g_signal_handler_disconnect(run->view, run->view_destroyed);
    g_object_remove_weak_pointer(G_OBJECT(run->view), reinterpret_cast<gpointer*>(&run->view));
    run->view = nullptr;
  }
  g_signal_handlers_disconnect_by_data(run->dialog, run);
  GSList* chosen = response == GTK_RESPONSE_ACCEPT
                       ? gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(run->dialog))
                       : nullptr;
  // Accepting without a usable local file name also gives an empty list, and so counts as a
  // cancel: the request gets exactly one answer either way.
  if (chosen) {
    std::vector<const char*> files;
    for (GSList* l = chosen; l; l = l->next) files.push_back(static_cast<const char*>(l->data));
    // The engine reads up to a null entry: two files make an array of three. The strings still
    // belong to the list, which is therefore freed only after the call.
    files.push_back(nullptr);
    webkit_file_chooser_request_select_files(run->request, files.data());
    g_slist_free_full(chosen, g_free);
  } else {
    webkit_file_chooser_request_cancel(run->request);
  }
  // Destroying a native dialog does not release our reference, unlike a GtkWindow, hence the unref
  // after it.
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(run->dialog));
  g_object_unref(run->dialog);
  g_object_unref(run->request);
  delete run;
}

void on_response(GtkNativeDialog*, gint response, gpointer data) {
  finish(static_cast<ChooserRun*>(data), response);
}

// The page's tab closed, or its window: the chooser ends as cancelled.
void on_view_destroyed(GtkWidget*, gpointer data) {
  finish(static_cast<ChooserRun*>(data), GTK_RESPONSE_CANCEL);
}

// As the engine shows it: its titles, the page's types, one or several files.
gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(multiple ? "Select Files" : "Select File", parent,
                                  GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // A view outside a window leaves no parent, and the dialog then blocks nothing.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), parent != nullptr);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
    gtk_file_chooser_set_filter(chooser, filter);
  }
  const gchar* const* selected = webkit_file_chooser_request_get_selected_files(request);
  // Of several files chosen earlier, only the first is preselected.
  if (selected && selected[0]) gtk_file_chooser_select_filename(chooser, selected[0]);

  // The request is answered after this handler returns, so it needs a reference; the dialog's is
  // the one its creation gave.
  auto* run =
      new ChooserRun{WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request)), dialog, GTK_WIDGET(view)};
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&run->view));
  run->view_destroyed = g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroyed), run);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), run);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  // TRUE claims the request, which keeps the engine from showing its own chooser.
  return TRUE;
}

}  // namespace

void attach_page_file_chooser(WebKitWebView* view) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), nullptr);
}

}  // namespace tov::platform
