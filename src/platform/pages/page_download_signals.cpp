#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "browser/downloads/download_control.h"
#include "browser/downloads/page_downloads.h"
#include "platform/pages/owned_downloads.h"
#include "platform/pages/page_signals.h"
#include "platform/shell/shell_app.h"
#include "store/store.h"

namespace tov::platform {

namespace {

constexpr const char* kContextKey = "tov-page-downloads";
constexpr const char* kDownloadKey = "tov-download";

// The pacer measures spans (the rate, the interval, a stall) on the monotonic clock: the wall clock
// may be set forward or back while a transfer runs, and a span across that step would show a rate
// and a time left that have nothing to do with the transfer.
std::uint64_t pacer_now() {
  return static_cast<std::uint64_t>(g_get_monotonic_time() / 1000);
}

// One transfer of a content view, owned by the download object.
struct DownloadData {
  ShellApp* app = nullptr;
  std::string window_label;
  std::optional<std::uint64_t> record;
  // The failed or cancelled record this transfer runs again, when it is a retry.
  std::optional<std::uint64_t> retry_of;
  // Set once the destination is settled and data may flow.
  std::optional<browser::ProgressPacer> pacer;
  bool failed = false;
  bool stopped = false;  // the user cancelled it
  // The tab that was opened only for this download and never showed a page: closed once the
  // download has its destination, so no blank tab stays behind titled with the address.
  std::optional<std::string> download_only_tab;
  // The destination held for this transfer until it ends.
  std::optional<std::string> claimed;
  // A timer is set to record progress the pacer held back.
  bool progress_timer = false;
};

// Whether the view has never shown a page: nothing committed, nothing to go back to.
bool never_showed_a_page(WebKitWebView* view, const PageViewData& data) {
  WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view);
  return data.shown_address.empty() &&
         (!history || !webkit_back_forward_list_get_current_item(history));
}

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

// The response's size, when the server gave one.
std::optional<std::uint64_t> expected_size(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  const guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
  if (length == 0) return std::nullopt;
  return static_cast<std::uint64_t>(length);
}

// While the transfer runs: when nothing has come for a while, its progress is taken again, so
// the rate shown falls during a stall rather than promising a time left that no longer holds.
gboolean on_stall_check(gpointer user) {
  auto* download = static_cast<WebKitDownload*>(user);
  DownloadData* data = data_of(download);
  if (!data || !data->pacer) return G_SOURCE_REMOVE;  // the transfer has ended
  const std::uint64_t now = pacer_now();
  if (data->record && !data->progress_timer &&
      now >= data->pacer->last_taken_at() + browser::kStallCheckMs) {
    if (auto progress = data->pacer->take(now, webkit_download_get_received_data_length(download),
                                          expected_size(download))) {
      browser::record_download_progress(*data->app, data->window_label, data->record, *progress);
    }
  }
  return G_SOURCE_CONTINUE;
}

// The destination is settled on a worker: making the download folder and looking for a free
// name (up to thousands of lookups) are disk work the main thread never waits on. Answering
// the signal without a destination tells the engine to hold the transfer until it gets one.
gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
  DownloadData* data = data_of(download);
  if (!data) return FALSE;
  ShellApp& app = *data->app;
  std::optional<std::string> folder = app.state<store::Store>().download_dir_setting();
  std::shared_ptr<GWeakRef> weak(new GWeakRef, [](GWeakRef* ref) {
    g_weak_ref_clear(ref);
    delete ref;
  });
  g_weak_ref_init(weak.get(), download);
  app.spawn_task([&app, weak, folder = std::move(folder),
                  suggested = std::string(suggested ? suggested : "")] {
    const std::string proposed = browser::proposed_download_path(suggested);
    const std::string wanted = browser::download_destination(folder, proposed);
    std::optional<std::string> destination = browser::download_destinations().claim(wanted);
    app.post_main([weak, wanted, destination = std::move(destination)]() mutable {
      gpointer object = g_weak_ref_get(weak.get());
      // A transfer that ended meanwhile (its tab closed, the engine gave up) has let its data go.
      DownloadData* data = object ? data_of(WEBKIT_DOWNLOAD(object)) : nullptr;
      if (!data) {
        if (destination) browser::download_destinations().release(*destination);
        if (object) g_object_unref(object);
        return;
      }
      WebKitDownload* download = WEBKIT_DOWNLOAD(object);
      ShellApp& app = *data->app;
      if (data->retry_of) {
        if (browser::record_download_restart(app, *data->retry_of, destination.value_or(wanted),
                                             expected_size(download))) {
          data->record = data->retry_of;
        } else {
          // The record was removed or started again meanwhile: nothing is left to download for.
          if (destination) browser::download_destinations().release(*destination);
          destination.reset();
        }
      } else {
        data->record =
            browser::record_download_start(app, data->window_label, request_uri(download),
                                           destination.value_or(wanted), expected_size(download));
      }
      if (!destination) {
        // No name in the folder is certainly free: the download fails rather than replacing a
        // file or guessing; its record ends failed like any other failure.
        webkit_download_cancel(download);
      } else {
        webkit_download_set_destination(download, destination->c_str());
        data->claimed = *destination;
        data->pacer.emplace(pacer_now());
        g_timeout_add_full(G_PRIORITY_DEFAULT, browser::kStallCheckMs, on_stall_check,
                           g_object_ref(download), g_object_unref);
        if (data->record) {
          app.state<browser::DownloadTransfers>().add(*data->record, stopper(app, download));
        }
      }
      if (data->download_only_tab) {
        browser::settle_download_only_tab(app, *std::exchange(data->download_only_tab, {}));
      }
      g_object_unref(object);
    });
  });
  return TRUE;
}

// Records the progress held back by the pacer once its interval is over.
gboolean on_progress_due(gpointer user) {
  auto* download = static_cast<WebKitDownload*>(user);
  if (DownloadData* data = data_of(download)) {
    data->progress_timer = false;
    if (auto progress = data->pacer ? data->pacer->take_held(pacer_now()) : std::nullopt) {
      browser::record_download_progress(*data->app, data->window_label, data->record, *progress);
    }
  }
  return G_SOURCE_REMOVE;
}

void on_received_data(WebKitDownload* download, guint64, gpointer) {
  DownloadData* data = data_of(download);
  if (!data || !data->record || !data->pacer) return;
  const std::uint64_t now = pacer_now();
  const auto progress = data->pacer->take(now, webkit_download_get_received_data_length(download),
                                          expected_size(download));
  if (progress) {
    browser::record_download_progress(*data->app, data->window_label, data->record, *progress);
  } else if (auto due = data->pacer->due_in(now); due && !data->progress_timer) {
    data->progress_timer = true;
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(*due), on_progress_due,
                       g_object_ref(download), g_object_unref);
  }
}

void on_failed(WebKitDownload* download, GError*, gpointer) {
  if (DownloadData* data = data_of(download)) data->failed = true;
}

// The app ends while the transfer runs. Nothing would record its end, and the engine's later
// reports would reach handlers whose app is gone: the transfer is stopped, and its handlers,
// finding no data, leave it alone from here on.
void let_go(WebKitDownload* download) {
  DownloadData* data = data_of(download);
  if (!data) return;
  if (data->claimed) browser::download_destinations().release(*data->claimed);
  g_object_set_data(G_OBJECT(download), kDownloadKey, nullptr);
  webkit_download_cancel(download);
  g_object_unref(download);  // held since the start
}

OwnedDownloads& owned_downloads(ShellApp& app) {
  if (auto owned = app.try_state<OwnedDownloads>()) return *owned;
  app.manage(std::make_shared<OwnedDownloads>(&let_go));
  return app.state<OwnedDownloads>();
}

// Every transfer ends here, after "failed" when it failed or was cancelled.
void on_finished(WebKitDownload* download, gpointer) {
  DownloadData* data = data_of(download);
  if (!data) return;
  owned_downloads(*data->app).remove(download);
  if (data->record) {
    data->app->state<browser::DownloadTransfers>().remove(*data->record);
    browser::record_download_end(
        *data->app, data->window_label, data->record,
        data->failed ? store::DownloadOutcome::Failed : store::DownloadOutcome::Succeeded,
        webkit_download_get_received_data_length(download));
  }
  // A cancelled transfer leaves nothing behind, also what the engine wrote after the cancel
  // removed the file.
  if (data->stopped) {
    if (const char* destination = webkit_download_get_destination(download)) {
      std::error_code ec;
      std::filesystem::remove(destination, ec);
    }
  }
  if (data->claimed) browser::download_destinations().release(*data->claimed);
  g_object_set_data(G_OBJECT(download), kDownloadKey, nullptr);
  g_object_unref(download);  // held since the start
}

// Makes the transfer the browser's: its data, a reference held until it ends, its handlers.
void adopt(WebKitDownload* download, DownloadData* data) {
  g_object_set_data_full(G_OBJECT(download), kDownloadKey, data,
                         [](gpointer p) { delete static_cast<DownloadData*>(p); });
  g_object_ref(download);
  owned_downloads(*data->app).add(download);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // A retry is adopted by its starter.
  if (data_of(download)) return;
  WebKitWebView* view = webkit_download_get_web_view(download);
  PageViewData* view_data = view ? find_page_view_data(view) : nullptr;
  // Only the tabs' downloads are the browser's; any other keeps the engine's defaults.
  if (!view_data) return;
  auto* data = new DownloadData{};
  data->app = view_data->app;
  data->window_label = current_window(*view_data);
  if (never_showed_a_page(view, *view_data)) data->download_only_tab = view_data->view_label;
  adopt(download, data);
}

}  // namespace

void attach_downloads(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info) {
  page_view_data(app, view, info);
  WebKitWebContext* context = webkit_web_view_get_context(view);
  if (!context || g_object_get_data(G_OBJECT(context), kContextKey)) return;
  g_object_set_data(G_OBJECT(context), kContextKey, GINT_TO_POINTER(1));
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

void start_download_again(ShellApp& app, WebKitWebContext* context, const std::string& window_label,
                          const std::string& url, std::uint64_t record) {
  WebKitDownload* download = webkit_web_context_download_uri(context, url.c_str());
  if (!download) return;
  auto* data = new DownloadData{};
  data->app = &app;
  data->window_label = window_label;
  data->retry_of = record;
  adopt(download, data);
  g_object_unref(download);  // adopt holds its own reference until the transfer ends
}

}  // namespace tov::platform
