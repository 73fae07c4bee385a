#include "store/bookmark_commands.h"

#include <memory>
#include <optional>
#include <utility>

#include "base/clock.h"
#include "base/utf8.h"
#include "core/args.h"
#include "core/shell.h"
#include "store/bookmark_browsers.h"
#include "store/bookmark_edit.h"
#include "store/bookmark_export.h"
#include "store/bookmark_import.h"
#include "store/bookmark_tree.h"
#include "store/dialog_answer.h"
#include "store/store.h"

namespace tov::store {

namespace {

Store& store_of(const Call& call) {
  return call.app.state<Store>();
}

void announce(const Call& call) {
  call.app.emit(kBookmarksChangedEvent, Json(nullptr));
}

Save save_if(Outcome outcome) {
  return outcome == Outcome::Changed ? Save::Yes : Save::No;
}

// Runs one edit under the bookmarks lock, saving and announcing it when it changed something.
template <typename F>
CommandResult edit(const Call& call, F&& change) {
  Outcome outcome = Outcome::Unchanged;
  store_of(call).update_bookmarks([&](BookmarksFile& file) {
    outcome = change(file);
    return save_if(outcome);
  });
  if (outcome == Outcome::Changed) announce(call);
  return Json(outcome == Outcome::Changed);
}

// ---- Reading --------------------------------------------------------------------------------

CommandResult get_bookmarks(const Call& call) {
  auto items = store_of(call).read_bookmarks([](const BookmarksFile& f) { return f.items; });
  sort_bookmarks(items);
  return Json(bookmarks_json(items));
}

CommandResult get_bookmark_folders(const Call& call) {
  auto folders = store_of(call).read_bookmarks([](const BookmarksFile& f) { return f.folders; });
  sort_bookmark_folders(folders);
  return Json(bookmark_folders_json(folders));
}

// ---- Bookmarks ------------------------------------------------------------------------------

CommandResult add(const Call& call) {
  Args args(call);
  auto url = args.text("url");
  if (!url) return url.error();
  auto title = args.text("title");
  if (!title) return title.error();
  auto folder = args.u64_or_none("folder");
  if (!folder) return folder.error();

  std::optional<AddedBookmark> added;
  store_of(call).update_bookmarks([&](BookmarksFile& file) {
    added = add_bookmark(file, std::move(*url), std::move(*title), *folder, now_ms());
    return save_if(added->outcome);
  });
  // An address already saved is announced too: the interface re-reads and shows it starred.
  announce(call);
  return Json(bookmark_json(added->record));
}

CommandResult remove(const Call& call) {
  auto id = Args(call).u64("id");
  if (!id) return id.error();
  return edit(call, [&](BookmarksFile& file) { return remove_bookmark(file, *id); });
}

CommandResult rename(const Call& call) {
  Args args(call);
  auto id = args.u64("id");
  if (!id) return id.error();
  auto title = args.text("title");
  if (!title) return title.error();
  std::string_view trimmed = trim_white_space(*title);
  if (trimmed.empty()) return Json(false);
  return edit(call, [&](BookmarksFile& file) { return rename_bookmark(file, *id, trimmed); });
}

CommandResult set_url(const Call& call) {
  Args args(call);
  auto id = args.u64("id");
  if (!id) return id.error();
  auto url = args.text("url");
  if (!url) return url.error();
  std::string_view trimmed = trim_white_space(*url);
  if (trimmed.empty()) return Json(false);
  return edit(call,
              [&](BookmarksFile& file) { return set_bookmark_url(file, *id, trimmed, now_ms()); });
}

CommandResult move(const Call& call) {
  Args args(call);
  auto id = args.u64("id");
  if (!id) return id.error();
  auto folder = args.u64_or_none("folder");
  if (!folder) return folder.error();
  return edit(call, [&](BookmarksFile& file) { return move_bookmark(file, *id, *folder); });
}

CommandResult reorder(const Call& call) {
  Args args(call);
  auto id = args.u64("id");
  if (!id) return id.error();
  auto index = args.u64("index");
  if (!index) return index.error();
  return edit(call, [&](BookmarksFile& file) { return reorder_bookmark(file, *id, *index); });
}

// ---- Folders --------------------------------------------------------------------------------

CommandResult create_folder(const Call& call) {
  Args args(call);
  auto name = args.text("name");
  if (!name) return name.error();
  auto parent = args.u64_or_none("parent");
  if (!parent) return parent.error();
  BookmarkFolder created;
  store_of(call).update_bookmarks([&](BookmarksFile& file) {
    created = create_bookmark_folder(file, *name, *parent, now_ms());
    return Save::Yes;
  });
  announce(call);
  return Json(bookmark_folder_json(created));
}

CommandResult rename_folder(const Call& call) {
  Args args(call);
  auto id = args.u64("id");
  if (!id) return id.error();
  auto name = args.text("name");
  if (!name) return name.error();
  std::string_view trimmed = trim_white_space(*name);
  if (trimmed.empty()) return Json(false);
  return edit(call,
              [&](BookmarksFile& file) { return rename_bookmark_folder(file, *id, trimmed); });
}

CommandResult delete_folder(const Call& call) {
  auto id = Args(call).u64("id");
  if (!id) return id.error();
  return edit(call, [&](BookmarksFile& file) { return delete_bookmark_folder(file, *id); });
}

CommandResult move_folder(const Call& call) {
  Args args(call);
  auto id = args.u64("id");
  if (!id) return id.error();
  auto parent = args.u64_or_none("parent");
  if (!parent) return parent.error();
  return edit(call, [&](BookmarksFile& file) { return move_bookmark_folder(file, *id, *parent); });
}

// ---- Import and export ----------------------------------------------------------------------

// Reads and parses the file before any lock is taken; adds its bookmarks under the lock and
// announces the import (also when it added nothing). A failed read or parse changes nothing.
CommandResult import_from(const Call& call, const std::string& path) {
  auto text = read_text_file(path);
  if (!text) return text.error();
  auto entries = parse_bookmarks_file(*text);
  if (!entries) return entries.error();
  text->clear();
  text->shrink_to_fit();

  std::uint64_t added = 0;
  store_of(call).update_bookmarks([&](BookmarksFile& file) {
    const std::size_t folders_before = file.folders.size();
    added = import_bookmark_entries(file, *entries, now_ms());
    // Folders made for skipped duplicates are kept on disk too, not only until the next save.
    return added > 0 || file.folders.size() != folders_before ? Save::Yes : Save::No;
  });
  announce(call);
  return Json(added);
}

CommandResult export_to(const Call& call, const std::string& path) {
  auto entries = store_of(call).read_bookmarks(
      [](const BookmarksFile& file) { return collect_export_entries(file); });
  auto written = write_export_file(path, serialize_import_document(entries));
  if (!written) return written.error();
  return Json(entries.size());
}

CommandResult import_bookmarks_from_file(const Call& call) {
  auto path = Args(call).text("path");
  if (!path) return path.error();
  return import_from(call, *path);
}

CommandResult export_bookmarks_to_file(const Call& call) {
  auto path = Args(call).text("path");
  if (!path) return path.error();
  return export_to(call, *path);
}

enum class DialogMode { Open, Save };

// Answered when the person closes the file dialog; nothing waits for them meanwhile. A chosen
// path is read or written as the command's own.
void pick_bookmarks_path(const Call& call, DialogMode mode, Reply reply,
                         CommandResult (*use)(const Call&, const std::string&)) {
  DialogRequest request;
  request.kind = mode == DialogMode::Save ? DialogKind::SaveFile : DialogKind::OpenFile;
  request.filters = {FileFilter{"Bookmarks", {"*.json"}}};
  // Chromium-family browsers keep their bookmarks in a file named "Bookmarks", with no extension.
  if (mode == DialogMode::Open) request.filters.push_back(FileFilter{"All files", {"*"}});
  if (mode == DialogMode::Save) request.file_name = "bookmarks.json";
  when_dialog_answers(call.app, std::move(request), std::string(kDialogClosedText),
                      [call, reply, use](DialogAnswer path) {
                        if (!path) return reply(path.error());
                        if (!*path) return reply(Json(nullptr));
                        reply(use(call, **path));
                      });
}

// ---- Other browsers -------------------------------------------------------------------------

CommandResult find_browser_bookmarks(const Call&) {
  return Json(found_bookmarks_json(find_other_browser_bookmarks()));
}

// Only a file that the search finds now may be imported this way: the argument is matched
// against the found paths and never opened unless it is one of them.
CommandResult import_found_bookmarks(const Call& call) {
  auto path = Args(call).text("path");
  if (!path) return path.error();
  for (const auto& found : find_other_browser_bookmarks()) {
    if (found.path == *path) return import_from(call, found.path);
  }
  return make_error(std::string(kNotFoundAmongBrowsersText));
}

}  // namespace

// Every bookmark command runs off the main thread: with a large list, sorting, changing and
// answering it is whole-list work, and each change brings a re-read from every window. The main
// thread never does it, nor waits on the bookmarks lock while the writer serialises the list.
// The commands that read or change the list run in the store's bookmark queue, one at a time in
// the order they were sent, so two quick changes of one bookmark are applied in that order and
// a read sent after a change sees it.
void register_bookmark_commands(CommandTable& table) {
  const struct {
    const char* name;
    CommandResult (*handler)(const Call&);
  } in_order[] = {
      {"get_bookmarks", get_bookmarks},
      {"get_bookmark_folders", get_bookmark_folders},
      {"add_bookmark", add},
      {"remove_bookmark", remove},
      {"rename_bookmark", rename},
      {"set_bookmark_url", set_url},
      {"move_bookmark", move},
      {"reorder_bookmark", reorder},
      {"create_bookmark_folder", create_folder},
      {"rename_bookmark_folder", rename_folder},
      {"delete_bookmark_folder", delete_folder},
      {"move_bookmark_folder", move_folder},
      {"import_bookmarks_from_file", import_bookmarks_from_file},
      {"export_bookmarks_to_file", export_bookmarks_to_file},
      {"import_found_bookmarks", import_found_bookmarks},
  };
  auto queue = [](const Call& call) { return store_of(call).bookmark_queue(); };
  for (const auto& c : in_order) table.add_in_order(c.name, queue, c.handler);
  // These are answered when the person closes a dialog, or only look at other browsers' files.
  table.add_answered_later("pick_bookmarks_file", [](const Call& call, Reply reply) {
    pick_bookmarks_path(call, DialogMode::Open, std::move(reply), import_from);
  });
  table.add_answered_later("pick_bookmarks_export_path", [](const Call& call, Reply reply) {
    pick_bookmarks_path(call, DialogMode::Save, std::move(reply), export_to);
  });
  table.add("find_browser_bookmarks", RunMode::Task, find_browser_bookmarks);
}

}  // namespace tov::store
