/*
 * Captures the live HTML of a window's active tab and either writes it to a file the user picks or
 * keeps it for a new source tab. Both paths meet in capture_view, which asks the page through
 * ask_page and hands the answer to document_from_capture. Saving goes from the blocking pool to
 * the dialog's answer and back to the pool, ending in PendingSaves::finish so that joined requests
 * share one result. The source path keeps its document in the browser state under the new tab's
 * id.
 */
#include "browser/page_tools/page_capture.h"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "base/strict_json.h"
#include "base/utf8.h"
#include "browser/model/browser_state.h"
#include "browser/model/caller_window.h"
#include "browser/model/tab_json.h"
#include "browser/page_tools/find_in_page.h"
#include "browser/page_tools/page_answer.h"
#include "browser/common/page_scripts.h"
#include "browser/page_tools/page_tools_host.h"
#include "browser/page_tools/pending_saves.h"
#include "browser/page_tools/save_folder.h"
#include "browser/tabs/tab_command_operations.h"
#include "core/args.h"
#include "store/store.h"

namespace tov::browser {

namespace {

constexpr std::string_view kViewSourceAddress = "tovrelin//viewsource";

// Runs in the browser's script world, whose DOM prototypes the page cannot have changed.
constexpr const char* kCaptureScript =
    "(function(){try{var root=document.documentElement;if(!root)return null;"
    "return JSON.stringify({html:root.outerHTML,title:document.title?String(document.title):''});"
    "}catch(e){return null;}})()";

// The white space is trimmed again after the dots because removing them can expose more: "Report
// ." becomes "Report " and then "Report".
std::string_view trim_dots_and_space(std::string_view text) {
  text = trim_white_space(text);
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return trim_white_space(text);
}

// Returns a copy, since the tab pointer leads into the window list and is used only inside `with`.
// None when the window has no active tab or its id matches no tab.
std::optional<std::string> active_tab_url(BrowserState& state, std::string_view window) {
  return state.windows.with([&](std::vector<BrowserWindow>& windows) -> std::optional<std::string> {
    BrowserWindow& record = window_record(windows, window);
    if (!record.active_tab) return std::nullopt;
    const Tab* tab = find_tab(record.tabs, *record.active_tab);
    if (!tab) return std::nullopt;
    return tab->url;
  });
}

std::string active_tab_title(BrowserState& state, std::string_view window) {
  return state.windows.with([&](std::vector<BrowserWindow>& windows) {
    BrowserWindow& record = window_record(windows, window);
    const Tab* tab = record.active_tab ? find_tab(record.tabs, *record.active_tab) : nullptr;
    return tab ? tab->title : std::string();
  });
}

// Replaces what the file held. The error text is the system's own for the step that failed.
Status write_whole_file(const std::string& path, std::string_view data) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return make_error(std::strerror(errno));
  const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
  // Kept before fclose, which can overwrite errno. The close is checked too, because buffered
  // bytes may reach the disk only then and a full disk can first show there.
  const int write_error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written) return make_error(std::strerror(write_error));
  if (!closed) return make_error(std::strerror(errno));
  return ok_status();
}

SaveFileRequest save_request(App& app, const SaveFolder& folder, const std::string& window,
                             const std::string& view) {
  SaveFileRequest request;
  request.parent_window = window;
  request.page_view = view;
  request.title = "Save page";
  request.file_name = default_save_name(active_tab_title(app.state<BrowserState>(), window));
  request.filter_name = "Web page";
  request.extensions = {"html", "htm"};
  std::optional<std::string> setting;
  // Without a managed store the setting stays empty, and SaveFolder gets no configured folder to
  // work with.
  if (auto store = app.try_state<store::Store>()) setting = store->download_dir_setting();
  request.start_folder = folder.start_folder(setting);
  return request;
}

// Answered from the dialog's response: nothing waits for the user. The capture waits for the
// page and the write for the disk on the pool for blocking calls. A save asked again in the
// same window while its dialog is open brings that dialog to the front and shares its answer.
void save_page(const std::shared_ptr<PendingSaves>& pending,
               const std::shared_ptr<SaveFolder>& folder, const Call& call, Reply reply) {
  auto window = caller_window(call);
  if (!window) return reply(window.error());
  auto host = page_tools_host(call.app);
  if (!host) return reply(host.error());
  // The reply is handed over here, so earlier failures answer it directly and later ones must go
  // through `finish`. A path that skipped `finish` would leave the window marked as saving, and
  // later saves there would join it and never be answered.
  if (pending->join(*window, std::move(reply)) == PendingSaves::Joined::Waiting) {
    return (*host)->raise_save_dialog(*window);
  }
  App& app = call.app;
  auto finish = [pending, window = *window](const CommandResult& answer) {
    pending->finish(window, answer);
  };
  app.spawn_blocking([&app, tools = *host, folder, window = *window, finish] {
    // The view is settled once and used for both the capture and the dialog request, so a tab
    // switch during the capture cannot pair one page's document with another page's view.
    const auto active = active_tab_webview(app.state<BrowserState>(), window);
    const std::string view = active ? active->second : std::string();
    auto captured = capture_view(app, view);
    if (!captured) return finish(captured.error());
    // Held through a shared pointer because the callbacks are copyable functions: copying them
    // then copies a pointer and not megabytes of HTML.
    auto document = std::make_shared<const std::string>(std::move(*captured));
    tools->ask_save_path(save_request(app, *folder, window, view),
                         [&app, document, folder, finish](Result<SaveChoice> choice) {
                           if (!choice) return finish(choice.error());
                           // Cancelling is a normal result, answered with null; a dialog that
                           // ended without an answer is an error.
                           if (!choice->path) return finish(Json(nullptr));
                           app.spawn_blocking([document, folder, finish, path = *choice->path] {
                             auto written = write_whole_file(path, *document);
                             if (!written) return finish(written.error());
                             // Reached only after a complete write, so a failed save does not
                             // count as a used folder.
                             folder->saved_to(path);
                             finish(Json(path));
                           });
                         });
  });
}

CommandResult view_source(const Call& call) {
  auto window = caller_window(call);
  if (!window) return window.error();
  auto& state = call.app.state<BrowserState>();
  const std::string from = active_tab_url(state, *window).value_or("");
  // Captured before the tab is created, so a page that cannot be read leaves no empty source tab
  // behind. This waits for the page, which is why the command is registered as Blocking.
  auto document = capture_page(call.app, *window);
  if (!document) return document.error();
  auto tab = create_tab_in_window(call.app, *window, kViewSourceAddress);
  if (!tab) return tab.error();
  // Stored after the creation because the key is the new tab's id, which does not exist earlier.
  state.page_sources.with([&](std::map<std::string, PageSource>& sources) {
    sources.insert_or_assign(tab->id, PageSource{std::move(*document), from});
  });
  return Json(tab_to_json(*tab));
}

CommandResult view_source_for(const Call& call) {
  auto tab_id = Args(call).text("tabId");
  if (!tab_id) return tab_id.error();
  return call.app.state<BrowserState>().page_sources.with(
      [&](std::map<std::string, PageSource>& sources) -> Json {
        auto it = sources.find(*tab_id);
        // Null, not an error, tells the caller that no source is held for this tab.
        if (it == sources.end()) return Json(nullptr);
        Json out = Json::object();
        out["source"] = it->second.document;
        out["from"] = it->second.address;
        return out;
      });
}

}  // namespace

// The ampersand goes first, or the entities added by the later steps would be escaped again: "<"
// would end as "&amp;lt;". The double hyphen goes last, so a title cannot close the comment it is
// written into: "a --> b" becomes "a &#45;&#45;&gt; b".
std::string escape_saved_title(std::string_view title) {
  std::string text = replace_all(title, "&", "&amp;");
  text = replace_all(text, "<", "&lt;");
  text = replace_all(text, ">", "&gt;");
  return replace_all(text, "--", "&#45;&#45;");
}

std::string saved_page_document(std::string_view title, std::string_view html) {
  std::string document = "<!DOCTYPE html>\n<!-- Saved by Tovrelin from the live page. -->\n";
  document += "<!-- Title: " + escape_saved_title(title) + " -->\n";
  document.append(html);
  return document;
}

// Works on whole characters of repaired UTF-8, so the cut at 80 never splits one. "a/b: c."
// becomes "a b  c.html", and a title with nothing usable left becomes "saved page.html".
std::string default_save_name(std::string_view title) {
  constexpr std::string_view kRefusedInNames = "<>:\"/\\|?*";
  constexpr auto npos = std::string_view::npos;
  // Characters no file system (nor the dialogs of other systems) takes in a name become spaces.
  const std::string valid = utf8_lossy(title);
  std::string cleaned;
  const char* at = valid.c_str();
  const char* end = at + valid.size();
  while (at < end) {
    const char* next = g_utf8_next_char(at);
    const gunichar c = g_utf8_get_char(at);
    // The control characters below 0x20 and from 0x7F to 0x9F are refused too. The check for c <
    // 0x80 keeps the cast to char from turning a wider character into one of the listed ones.
    const bool refused = c < 0x20 || (c >= 0x7F && c <= 0x9F) ||
                         (c < 0x80 && kRefusedInNames.find(static_cast<char>(c)) != npos);
    if (refused) {
      cleaned += ' ';
    } else {
      cleaned.append(at, next);
    }
    at = next;
  }
  std::string name = take_chars(trim_dots_and_space(cleaned), 80);
  // Trimmed a second time because the cut can leave a space or a dot at the end.
  name = std::string(trim_dots_and_space(name));
  if (name.empty()) name = "saved page";
  return name + ".html";
}

// The answer is JSON twice over: the script returns a string made by JSON.stringify, and the host
// writes that string as JSON again. So the outer parse must give a string and the inner one an
// object. A script that found no root element or threw returns null, which fails the first test.
Result<std::string> document_from_capture(std::string_view answer) {
  constexpr const char* kNoAnswer = "the page did not answer";
  auto outer = parse_strict_json(answer);
  if (!outer || !outer->is_string()) return make_error(kNoAnswer);
  auto inner = parse_strict_json(outer->get_ref<const std::string&>());
  if (!inner || !inner->is_object()) return make_error(kNoAnswer);
  auto html = inner->find("html");
  auto title = inner->find("title");
  if (html == inner->end() || title == inner->end() || !html->is_string() || !title->is_string()) {
    return make_error(kNoAnswer);
  }
  const auto& markup = html->get_ref<const std::string&>();
  // Tested on the markup alone, since the finished document always carries the doctype and comment
  // lines and would never be blank.
  if (trim_white_space(markup).empty()) return make_error("there is nothing on this page to save");
  if (markup.size() > kMaxPageSourceBytes) {
    // Whole megabytes, rounded down: 5.5 MB of markup is reported as 5 MB.
    return make_error("this page is too large to save (" +
                      std::to_string(markup.size() / (1024 * 1024)) + " MB of source)");
  }
  return saved_page_document(title->get_ref<const std::string&>(), markup);
}

Result<std::string> capture_page(App& app, std::string_view window_label) {
  const auto active = active_tab_webview(app.state<BrowserState>(), window_label);
  return capture_view(app, active ? std::string_view(active->second) : std::string_view());
}

// An empty label is how the callers say that the window has no active web view; it gets the same
// error as a label whose view is gone. Must run off the main thread, because ask_page blocks.
Result<std::string> capture_view(App& app, std::string_view view_label) {
  constexpr const char* kNoDocument = "this page has no document";
  if (view_label.empty() || !view_host(app).view_exists(view_label)) {
    return make_error(kNoDocument);
  }
  auto host = page_tools_host(app);
  if (!host) return host.error();
  const PageReply reply = ask_page(**host, view_label, kCaptureScript);
  if (reply.kind == PageReply::Kind::NotPosted) return make_error("the page could not be asked");
  if (reply.kind == PageReply::Kind::NoAnswer) return make_error("the page did not answer");
  return document_from_capture(reply.text);
}

void register_page_capture_commands(CommandTable& table) {
  // One instance of each is shared by every save_page call through the handler's copies; separate
  // ones per call would never see a save already open in the same window.
  auto pending = std::make_shared<PendingSaves>();
  auto folder = std::make_shared<SaveFolder>();
  table.add_answered_later("save_page", [pending, folder](const Call& call, Reply reply) {
    save_page(pending, folder, call, std::move(reply));
  });
  table.add("view_source", RunMode::Blocking, view_source);
  table.add("view_source_for", RunMode::AtOnce, view_source_for);
}

}  // namespace tov::browser
