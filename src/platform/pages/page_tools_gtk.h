#pragma once

// The GTK side of the page tools host (browser/page_tools/page_tools_host.h): scripts in the
// browser's own script world, WebKit's print operation and inspector, a window's full screen and
// the save dialog, over the shell; and the engine's rendering of what a view shows
// (browser/bridge/view_snapshots.h).

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "browser/bridge/view_snapshots.h"
#include "browser/page_tools/page_tools_host.h"

#include <cairo.h>

namespace tov::platform {

class ShellApp;

// The pieces of a view's snapshot (an image surface of the view `view_width` pixels wide, its
// page shown at `zoom`) under the areas, in their order; none when the surface is not an image
// of the view. Each piece holds a bounded number of pixels, whatever the zoom. Any one thread
// at a time: nothing else uses the surface meanwhile.
std::optional<std::vector<browser::ViewPixels>> snapshot_pieces(
    cairo_surface_t* surface, int view_width, double zoom,
    const std::vector<browser::PageRect>& areas);

// Work handed to another thread, or back to the main thread.
using WorkPoster = std::function<void(std::function<void()>)>;

// Takes the snapshot `surface` (owned from now on) and cuts its pieces off the main thread
// (`off_main`): reading the rendering's pixels costs several milliseconds at high zoom. The
// surface is let go and `done` answered back on the main thread (`to_main`). Main thread.
void cut_snapshot_off_main(cairo_surface_t* surface, int view_width, double zoom,
                           std::vector<browser::PageRect> areas, const WorkPoster& off_main,
                           WorkPoster to_main, browser::SnapshotAnswer done);

class PageToolsGtk final : public browser::PageToolsHost, public browser::ViewSnapshots {
 public:
  explicit PageToolsGtk(ShellApp& app) : m_app(app) {}

  bool evaluate(std::string_view view_label, std::string script,
                browser::ScriptAnswer done) override;
  Status print(std::string_view view_label) override;
  std::optional<bool> inspector_open(std::string_view view_label) override;
  void set_inspector_open(std::string_view view_label, bool open) override;
  Result<bool> is_fullscreen(std::string_view window_label) override;
  Status set_fullscreen(std::string_view window_label, bool fullscreen) override;
  void ask_save_path(const browser::SaveFileRequest& request, browser::SaveAnswer done) override;
  void raise_save_dialog(std::string_view window_label) override;
  void snapshot(std::string_view view_label, browser::SnapshotRegion region,
                std::vector<browser::PageRect> areas, browser::SnapshotAnswer done) override;

 private:
  // The state last asked for, and the windowing layer's state at that moment: until the
  // windowing layer reports a change (some never do, and a window manager may take its time),
  // the asked-for state stands. Main thread only.
  struct FullscreenRequest {
    bool wanted = false;
    bool reported = false;
  };
  std::map<std::string, FullscreenRequest, std::less<>> m_fullscreen;
  ShellApp& m_app;
};

}  // namespace tov::platform
