#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "browser/download_control.h"
#include "browser/page_downloads.h"
#include "platform/page_signals.h"
#include "platform/shell_app.h"
#include "store/store.h"

namespace tov::platform {

namespace {

constexpr const char* kContextKey = "tov-page-downloads";
constexpr const char* kDownloadKey = "tov-download";

// One transfer of a content view, owned by the download object.
struct DownloadData {
  ShellApp* app = nullptr;
  std::string window_label;
  std::optional<std::uint64_t> record;
  bool failed = false;
  bool stopped = false;  // the user cancelled it
};

DownloadData* data_of(WebKitDownload* download) {
  return static_cast<DownloadData*>(g_object_get_data(G_OBJECT(download), kDownloadKey));
}

std::string request_uri(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// Asks the engine, on the main thread, to stop the transfer if it is still there.
std::function<void()> stopper(ShellApp& app, WebKitDownload* download) {
  std::shared_ptr<GWeakRef> weak(new GWeakRef, [](GWeakRef* ref) {
    g_weak_ref_clear(ref);
    delete ref;
  });
  g_weak_ref_init(weak.get(), download);
  return [&app, weak] {
    app.post_main([weak] {
      if (gpointer object = g_weak_ref_get(weak.get())) {
        if (DownloadData* data = data_of(WEBKIT_DOWNLOAD(object))) data->stopped = true;
        webkit_download_cancel(WEBKIT_DOWNLOAD(object));
        g_object_unref(object);
      }
    });
  };
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
  DownloadData* data = data_of(download);
  if (!data) return FALSE;
  ShellApp& app = *data->app;
  const std::string proposed = browser::proposed_download_path(suggested ? suggested : "");
  const std::string wanted =
      browser::download_destination(app.state<store::Store>().download_dir_setting(), proposed);
  const std::optional<std::string> destination = browser::unclaimed_path(wanted);
  data->record = browser::record_download_start(app, data->window_label, request_uri(download),
                                                destination.value_or(wanted));
  if (!destination) {
    // No name in the folder is certainly free: the download fails rather than replacing a
    // file or guessing; its record ends failed like any other failure.
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_destination(download, destination->c_str());
  if (data->record) {
    app.state<browser::DownloadTransfers>().add(*data->record, stopper(app, download));
  }
  return TRUE;
}

void on_failed(WebKitDownload* download, GError*, gpointer) {
  if (DownloadData* data = data_of(download)) data->failed = true;
}

// Every transfer ends here, after "failed" when it failed or was cancelled.
void on_finished(WebKitDownload* download, gpointer) {
  DownloadData* data = data_of(download);
  if (!data) return;
  if (data->record) {
    data->app->state<browser::DownloadTransfers>().remove(*data->record);
    browser::record_download_end(
        *data->app, data->window_label, data->record,
        data->failed ? store::DownloadOutcome::Failed : store::DownloadOutcome::Succeeded);
  }
  // A cancelled transfer leaves nothing behind, also what the engine wrote after the cancel
  // removed the file.
  if (data->stopped) {
    if (const char* destination = webkit_download_get_destination(download)) {
      std::error_code ec;
      std::filesystem::remove(destination, ec);
    }
  }
  g_object_set_data(G_OBJECT(download), kDownloadKey, nullptr);
  g_object_unref(download);  // held since the start
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  PageViewData* view_data = view ? find_page_view_data(view) : nullptr;
  // Only the tabs' downloads are the browser's; any other keeps the engine's defaults.
  if (!view_data) return;
  auto* data = new DownloadData{view_data->app, current_window(*view_data), std::nullopt, false};
  g_object_set_data_full(G_OBJECT(download), kDownloadKey, data,
                         [](gpointer p) { delete static_cast<DownloadData*>(p); });
  g_object_ref(download);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void attach_downloads(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info) {
  page_view_data(app, view, info);
  WebKitWebContext* context = webkit_web_view_get_context(view);
  if (!context || g_object_get_data(G_OBJECT(context), kContextKey)) return;
  g_object_set_data(G_OBJECT(context), kContextKey, GINT_TO_POINTER(1));
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace tov::platform
