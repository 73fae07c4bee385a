/*
 * Lists running transfers by bare pointer; those left at destruction go to the callback.
 */
#include "platform/pages/owned_downloads.h"

#include <algorithm>
#include <utility>

namespace tov::platform {

OwnedDownloads::~OwnedDownloads() {
  // Emptied first: a callback that reaches remove cannot disturb this loop.
  for (WebKitDownload* download : std::exchange(m_running, {})) m_let_go(download);
}

void OwnedDownloads::add(WebKitDownload* download) {
  m_running.push_back(download);
}

void OwnedDownloads::remove(WebKitDownload* download) {
  m_running.erase(std::remove(m_running.begin(), m_running.end(), download), m_running.end());
}

}  // namespace tov::platform
