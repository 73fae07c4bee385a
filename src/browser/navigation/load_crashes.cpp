/*
 * Two flags decide whether a page is loaded again; the retry's own start leaves m_crashed set.
 */
#include "browser/navigation/load_crashes.h"

namespace tov::browser {

void LoadCrashes::load_started() {
  if (m_trying_again) {
    m_trying_again = false;
    return;
  }
  m_crashed = false;
}

CrashAnswer LoadCrashes::process_ended() {
  if (m_crashed) return CrashAnswer::ShowCrashedPage;
  m_crashed = true;
  m_trying_again = true;
  return CrashAnswer::LoadAgain;
}

}  // namespace tov::browser
