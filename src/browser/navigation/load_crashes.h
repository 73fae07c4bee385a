#pragma once

// How a tab's page answers its web process ending unasked for. The crash belongs to the load the
// user or the page started: that load is tried once more, and when the process ends again before
// another load of theirs has started, the tab shows the crashed-tab page. The first load to start
// after a crash is the one trying again; every later one starts the count over, the same address
// or not. Toolkit-free; one per content web view, on the main thread.

namespace tov::browser {

enum class CrashAnswer {
  LoadAgain,        // load the page once more
  ShowCrashedPage,  // the page did not come back: show the crashed-tab page in its place
};

class LoadCrashes {
 public:
  // A load of the view started.
  void load_started();
  // The view's web process ended unasked for.
  CrashAnswer process_ended();

 private:
  // The load running now is one whose process ended once already.
  bool m_crashed = false;
  // The process ended and no load has started since: the next one is the load tried again.
  bool m_trying_again = false;
};

}  // namespace tov::browser
