// Native file and folder dialogs of the shell.

#include <cstdio>
#include <future>
#include <memory>

#include "platform/shell/gtk_shell.h"
#include "platform/shell/main_thread.h"

namespace tov::platform {

namespace {

// Carries one dialog's state from show_dialog to on_response: allocated when the dialog is built,
// passed as the signal's raw data pointer, and deleted once the answer has been delivered.
struct DialogRun {
  GtkFileChooserNative* dialog = nullptr;
  DialogCallback done;
};

GtkFileChooserAction action_of(DialogKind kind) {
  switch (kind) {
    case DialogKind::OpenFile:
      return GTK_FILE_CHOOSER_ACTION_OPEN;
    case DialogKind::SaveFile:
      return GTK_FILE_CHOOSER_ACTION_SAVE;
    case DialogKind::SelectFolder:
      return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  }
  // Reached only by a value outside the three enumerators, which is then treated as opening a
  // file.
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back the allocation made in show_dialog, so the run is freed on return, after the
  // callback has run.
  std::unique_ptr<DialogRun> run(static_cast<DialogRun*>(data));
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    // GTK gives null when the choice has no local path; `chosen` then stays empty and the caller
    // sees the same answer as a cancel.
    if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = path;
      g_free(path);
    }
  }
  // The handler is found by its data pointer and removed before that data is freed, so a later
  // "response" cannot reach a deleted run.
  g_signal_handlers_disconnect_by_data(dialog, data);
  gtk_native_dialog_destroy(dialog);
  // Destroying a native dialog does not release the creator's reference, so the one from
  // gtk_file_chooser_native_new is dropped separately.
  g_object_unref(run->dialog);
  if (run->done) run->done(std::move(chosen));
}

}  // namespace

void GtkShell::show_dialog(const DialogRequest& request, DialogCallback done) {
  GtkWindow* parent = request.parent_window.empty() ? nullptr : gtk_window(request.parent_window);
  GtkFileChooserAction action = action_of(request.kind);
  const char* accept = request.kind == DialogKind::SaveFile       ? "_Save"
                       : request.kind == DialogKind::SelectFolder ? "_Select"
                                                                  : "_Open";
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request.title.empty() ? nullptr : request.title.c_str(), parent, action, accept, "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Modal only when there is a parent window to block.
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
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

std::optional<std::string> GtkShell::run_dialog_blocking(const DialogRequest& request) {
  // The dialog needs the main loop to run; waiting for it on that same thread would block forever,
  // so the answer is an immediate cancel.
  if (is_main_thread()) {
    std::fprintf(stderr, "a dialog was awaited on the main thread; answering cancelled\n");
    return std::nullopt;
  }
  // Shared because a DialogCallback may need to be copied, which a promise cannot be.
  auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
  auto future = answer->get_future();
  post_to_main([this, request, answer] {
    show_dialog(request, [answer](std::optional<std::string> path) {
      try {
        answer->set_value(std::move(path));
      } catch (const std::future_error&) {
        // A second answer from the dialog is ignored.
      }
    });
  });
  try {
    return future.get();
  } catch (const std::future_error&) {
    // The dialog ended without answering (its request or callback was dropped): cancelled.
    return std::nullopt;
  }
}

}  // namespace tov::platform
