#pragma once

// The engine's transfers the browser has adopted and not yet seen end. The engine goes on
// reporting a transfer for as long as it runs, also after the app that adopted it is gone: as
// the app ends (this managed state with it), every transfer still here is let go, so that no
// report of the engine's reaches the gone app. Main thread.

#include <webkit2/webkit2.h>

#include <vector>

namespace tov::platform {

class OwnedDownloads {
 public:
  using LetGo = void (*)(WebKitDownload*);
  explicit OwnedDownloads(LetGo let_go) : m_let_go(let_go) {}
  ~OwnedDownloads();
  OwnedDownloads(const OwnedDownloads&) = delete;
  OwnedDownloads& operator=(const OwnedDownloads&) = delete;

  // The transfer is held by the browser until it ends (its reference is the browser's own).
  void add(WebKitDownload* download);
  void remove(WebKitDownload* download);

 private:
  LetGo m_let_go;
  std::vector<WebKitDownload*> m_running;
};

}  // namespace tov::platform
