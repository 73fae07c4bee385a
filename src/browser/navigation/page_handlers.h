#pragma once

// What the engine reports about a tab's page, applied to the model: the page's title, the start
// and end of its loads (the tab's address and loading flag, its favicon and autofill fields, the
// history of ordinary windows, the open find bar), and the browser side of the autofill switch.
// Handlers run on the main thread, one report at a time; each takes one lock at a time and
// releases it before any event, web-view call or save.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/model/browser_state.h"
#include "core/app.h"
#include "store/history_records.h"
#include "store/store.h"

namespace tov::browser {

enum class LoadEvent {
  Started,
  // The load's first answer is shown: the tab is at its address now. A load whose answer never
  // shows (it became a download, it was refused or cancelled) has no commit.
  Committed,
  // The load's page showed, and the load is over.
  Finished,
  // The load ended before any page of it showed (cancelled, replaced or failed before its
  // first response): the view still shows the page it showed before, whose address this is
  // (empty when there is none).
  EndedUnshown,
};

// A page's title changed (the tab is found by its web-view label in any window).
void on_title_changed(App& app, std::string_view view_label, std::string_view title);
// A load of the page started or ended; `window_label` is the window hosting the view.
void on_page_load(App& app, std::string_view window_label, std::string_view view_label,
                  std::string_view address, LoadEvent event);
// A load of the page failed before it showed (the engine has let go of it by now): a tab that
// shows a web page shows the failure page for the address instead, and its web view goes.
void on_page_load_failed(App& app, std::string_view view_label, std::string_view address,
                         LoadFailure reason);
// A new document of the tab's page committed: the tab's favicon, the page before's, is
// forgotten. The mute script lives in one document, so a
// muted tab mutes each new page as it commits: after a link, a reload, a restore or a rebuilt
// web view alike.
void on_page_committed(App& app, std::string_view view_label);

// What the engine tells of a document as it commits.
struct CommittedDocument {
  std::string address;
  std::string title;           // the page's own title so far (mostly empty at the commit)
  std::string mime_type;       // of the response
  std::string suggested_name;  // the file name the response suggests, or empty
};
// The title a tab shows for a document until the page names itself: its own title; for a PDF
// document (the engine's viewer names none) the file name the response suggests, else the last
// segment of the address's path as a user reads it; the address for anything else.
std::string document_title(const CommittedDocument& document);
// A new document committed: the tab's title is the document's (`document_title`) from now on,
// not the one of the page before. The history keeps only titles that pages give themselves.
void on_document_committed(App& app, std::string_view view_label,
                           const CommittedDocument& document);
// After a finished load has recorded its visit: the page's title as it stands then. Most pages
// name themselves before their load finishes, when the visit does not exist yet, so the visit
// would otherwise keep an empty title until the page changed its title again.
// Only a tab that now shows that address takes it (the identity service's redirect page, say,
// leaves the tab on its previous page).
void on_finished_page_title(App& app, std::string_view view_label, std::string_view address,
                            std::string_view title);

// The address of the web page the view's tab shows, or the one the user asked it for next; empty
// when no tab has the view or its tab shows one of the browser's own pages.
std::string tab_address(App& app, std::string_view view_label);

// The two tab updates of a load; each emits "tabs-changed" and saves the session on a change.
void set_tab_loading(App& app, std::string_view view_label, bool loading);
// Only a tab showing a web page follows its page's address; an empty address and about:blank
// change nothing.
void update_tab_url(App& app, std::string_view view_label, std::string_view address);

// ---- History rules ------------------------------------------------------------------------

// Entries written before visit ids existed (visit id 0) get the next ids, oldest first, each
// its own journey.
void number_unnumbered_visits(std::vector<store::HistoryEntry>& history);
// Records a finished load: refreshes the newest entry when it is the same address in the same
// tab, otherwise appends a visit linked to its predecessor and journey; keeps the newest 5000.
// `visit.predecessor` is the tab's own predecessor visit, when it has one.
void add_visit(std::vector<store::HistoryEntry>& history, const store::VisitRecord& visit);
// The visit id of the newest numbered visit recorded under the tab id.
std::optional<std::uint64_t> last_visit_of_tab(store::Store& store, std::string_view tab_id);

// Makes the store's autofill switch reach the open tabs: the page hook of every content view
// hears the new value, and the tabs' detected fields are forgotten. Start-up, once.
void install_autofill_tabs(App& app);

}  // namespace tov::browser
