#include "platform/pages/print_dialog.h"

#include <gtk/gtkunixprint.h>

#include "platform/pages/page_actions.h"
#include "platform/pages/page_signals.h"

namespace tov::platform {

namespace {

constexpr const char* kPrintDialogKey = "tov-print-dialog";

// One shown dialog: its operation (a reference of ours) and the window it was shown over.
struct PrintRun {
  WebKitPrintOperation* operation = nullptr;
  GtkWindow* parent = nullptr;  // weak: cleared when the window goes first
  std::string view_label;       // the page's view, when it is a tab's
};

void on_print_finished(WebKitPrintOperation* operation, gpointer) {
  g_object_unref(operation);
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* run = static_cast<PrintRun*>(data);
  // A page whose print the user put away asks again only on a new action of the user's.
  if (response != GTK_RESPONSE_OK && !run->view_label.empty()) {
    page_user_actions().spend(run->view_label);
  }
  if (response == GTK_RESPONSE_OK && run->operation) {
    GtkPrintUnixDialog* chooser = GTK_PRINT_UNIX_DIALOG(dialog);
    GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(chooser);  // a new object
    webkit_print_operation_set_print_settings(run->operation, settings);
    g_object_unref(settings);
    webkit_print_operation_set_page_setup(run->operation,
                                          gtk_print_unix_dialog_get_page_setup(chooser));
    // The operation lives until the engine has printed.
    WebKitPrintOperation* operation = run->operation;
    run->operation = nullptr;
    g_signal_connect(operation, "finished", G_CALLBACK(on_print_finished), nullptr);
    webkit_print_operation_print(operation);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_destroy(GtkWidget* dialog, gpointer data) {
  auto* run = static_cast<PrintRun*>(data);
  if (run->parent) {
    if (g_object_get_data(G_OBJECT(run->parent), kPrintDialogKey) == dialog) {
      g_object_set_data(G_OBJECT(run->parent), kPrintDialogKey, nullptr);
    }
    g_object_remove_weak_pointer(G_OBJECT(run->parent), reinterpret_cast<gpointer*>(&run->parent));
  }
  if (run->operation) g_object_unref(run->operation);
  delete run;
}

// A closed tab's print dialog ends as cancelled.
void on_view_destroyed(GtkWidget* dialog) {
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
}

// A page's own print() shows the dialog only on the user's action in it (and is otherwise taken
// here, so that the engine shows none of its own).
gboolean on_page_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer) {
  if (page_may_print(view)) show_print_dialog(view, operation);
  return TRUE;
}

}  // namespace

void attach_print_dialog(WebKitWebView* view) {
  g_signal_connect(view, "print", G_CALLBACK(on_page_print), nullptr);
}

GtkWindow* open_print_dialog(GtkWindow* window) {
  return window ? static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(window), kPrintDialogKey))
                : nullptr;
}

void show_print_dialog(WebKitWebView* view, WebKitPrintOperation* operation) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  if (GtkWindow* open = open_print_dialog(parent)) {
    gtk_window_present(open);
    return;
  }
  const PageViewData* page = find_page_view_data(view);
  auto* run = new PrintRun{operation ? WEBKIT_PRINT_OPERATION(g_object_ref(operation))
                                     : webkit_print_operation_new(view),
                           parent, page ? page->view_label : std::string()};
  GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, parent);
  GtkPrintUnixDialog* chooser = GTK_PRINT_UNIX_DIALOG(dialog);
  // The engine lays out these itself, as its own dialog lets it.
  gtk_print_unix_dialog_set_manual_capabilities(
      chooser,
      static_cast<GtkPrintCapabilities>(
          GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT |
          GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_REVERSE |
          GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_SCALE));
  // Settings of its own from the start: the file printer fails on a dialog without any.
  GtkPrintSettings* settings = webkit_print_operation_get_print_settings(run->operation);
  GtkPrintSettings* fresh = settings ? nullptr : gtk_print_settings_new();
  gtk_print_unix_dialog_set_settings(chooser, settings ? settings : fresh);
  if (fresh) g_object_unref(fresh);
  if (GtkPageSetup* setup = webkit_print_operation_get_page_setup(run->operation)) {
    gtk_print_unix_dialog_set_page_setup(chooser, setup);
  }
  gtk_print_unix_dialog_set_embed_page_setup(chooser, TRUE);
  gtk_window_set_modal(GTK_WINDOW(dialog), parent != nullptr);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  if (parent) {
    g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&run->parent));
    g_object_set_data(G_OBJECT(parent), kPrintDialogKey, dialog);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), run);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), run);
  g_signal_connect_object(view, "destroy", G_CALLBACK(on_view_destroyed), dialog,
                          G_CONNECT_SWAPPED);
  gtk_widget_show(dialog);
}

}  // namespace tov::platform
