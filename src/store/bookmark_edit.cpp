#include "store/bookmark_edit.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/utf8.h"
#include "store/bookmark_tree.h"

namespace tov::store {

namespace {

bool same_place(const std::optional<std::uint64_t>& a, const std::optional<std::uint64_t>& b) {
  return a == b;
}

bool folder_exists(const BookmarksFile& file, std::uint64_t id) {
  return std::any_of(file.folders.begin(), file.folders.end(),
                     [&](const BookmarkFolder& f) { return f.id == id; });
}

// The given folder when it exists, else the top level.
std::optional<std::uint64_t> existing_or_top(const BookmarksFile& file,
                                             std::optional<std::uint64_t> folder) {
  if (folder && folder_exists(file, *folder)) return folder;
  return std::nullopt;
}

std::uint64_t next_bookmark_position(const BookmarksFile& file,
                                     const std::optional<std::uint64_t>& folder) {
  std::optional<std::uint64_t> largest;
  for (const auto& b : file.items) {
    if (same_place(b.folder, folder) && (!largest || b.position > *largest)) largest = b.position;
  }
  return largest ? *largest + 1 : 0;
}

std::uint64_t next_folder_position(const BookmarksFile& file,
                                   const std::optional<std::uint64_t>& parent) {
  std::optional<std::uint64_t> largest;
  for (const auto& f : file.folders) {
    if (same_place(f.parent, parent) && (!largest || f.position > *largest)) largest = f.position;
  }
  return largest ? *largest + 1 : 0;
}

Bookmark* first_bookmark(BookmarksFile& file, std::uint64_t id) {
  for (auto& b : file.items)
    if (b.id == id) return &b;
  return nullptr;
}

BookmarkFolder* first_folder(BookmarksFile& file, std::uint64_t id) {
  for (auto& f : file.folders)
    if (f.id == id) return &f;
  return nullptr;
}

// The map from folder path text to folder id that an import resolves entry paths against,
// kept as a trie of path pieces. An entry's path is made of trimmed, non-empty pieces, so a
// stored path that splits into anything else can never match and is left out. Walking the
// trie costs the length of the path once, where joining every prefix would cost its square.
class PathIndex {
 public:
  static constexpr std::size_t kRoot = 0;

  PathIndex() : m_folder(1) {}

  std::optional<std::size_t> child(std::size_t node, std::string_view piece) const {
    auto it = m_children.find(key(node, piece));
    if (it == m_children.end()) return std::nullopt;
    return it->second;
  }

  std::size_t child_or_add(std::size_t node, std::string_view piece) {
    auto [it, added] = m_children.emplace(key(node, piece), m_folder.size());
    if (added) m_folder.emplace_back();
    return it->second;
  }

  const std::optional<std::uint64_t>& folder_at(std::size_t node) const { return m_folder[node]; }
  void set_folder(std::size_t node, std::uint64_t id) { m_folder[node] = id; }

 private:
  static std::string key(std::size_t node, std::string_view piece) {
    std::string k = std::to_string(node);
    k += '/';
    k += piece;
    return k;
  }

  std::unordered_map<std::string, std::size_t> m_children;
  std::vector<std::optional<std::uint64_t>> m_folder;
};

// Splits a stored folder name into path pieces; none when a piece is empty or has white space
// at an end, since such a path can never equal an entry's path.
bool add_name_pieces(PathIndex& index, std::size_t& node, std::string_view name) {
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = name.find('/', start);
    std::string_view piece = name.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (piece.empty() || trim_white_space(piece).size() != piece.size()) return false;
    node = index.child_or_add(node, piece);
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// Puts the path of every existing folder into the index, in stored order so that the later
// of two folders with the same path wins. Each folder's node is computed once.
void index_existing_folders(const std::vector<BookmarkFolder>& folders, PathIndex& index) {
  std::unordered_map<std::uint64_t, std::size_t> first_by_id;
  for (std::size_t i = 0; i < folders.size(); ++i) first_by_id.emplace(folders[i].id, i);

  enum class State : unsigned char { Unknown, Visiting, Dead, Known };
  std::vector<State> state(folders.size(), State::Unknown);
  std::vector<std::size_t> node_of(folders.size(), PathIndex::kRoot);

  for (std::size_t start = 0; start < folders.size(); ++start) {
    // Climb to a folder whose node is settled (or to the top level), then settle downwards.
    std::vector<std::size_t> chain;
    std::size_t at = start;
    bool dead = false;
    std::size_t base = PathIndex::kRoot;
    for (;;) {
      if (state[at] == State::Known) {
        base = node_of[at];
        break;
      }
      if (state[at] == State::Dead || state[at] == State::Visiting) {
        dead = true;  // under a broken chain, or on a cycle
        break;
      }
      state[at] = State::Visiting;
      chain.push_back(at);
      const auto& parent = folders[at].parent;
      if (!parent) break;
      auto found = first_by_id.find(*parent);
      if (found == first_by_id.end()) {
        dead = true;
        break;
      }
      at = found->second;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      std::size_t node = base;
      if (!dead && add_name_pieces(index, node, folders[*it].name)) {
        state[*it] = State::Known;
        node_of[*it] = node;
        base = node;
      } else {
        dead = true;
        state[*it] = State::Dead;
      }
    }
  }
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (state[i] == State::Known) index.set_folder(node_of[i], folders[i].id);
  }
}

struct GroupHash {
  std::size_t operator()(const std::optional<std::uint64_t>& k) const {
    return k ? std::hash<std::uint64_t>{}(*k) : 0x51ed270b27c3a1f5ULL;
  }
};

}  // namespace

AddedBookmark add_bookmark(BookmarksFile& file, std::string url, std::string title,
                           std::optional<std::uint64_t> folder, std::uint64_t now) {
  for (const auto& b : file.items) {
    if (b.url == url) return {b, Outcome::Unchanged};
  }
  Bookmark record;
  record.folder = existing_or_top(file, folder);
  record.id = file.take_id();
  record.url = std::move(url);
  record.title = std::move(title);
  record.added_at = now;
  record.position = next_bookmark_position(file, record.folder);
  file.items.push_back(record);
  return {std::move(record), Outcome::Changed};
}

Outcome remove_bookmark(BookmarksFile& file, std::uint64_t id) {
  auto removed = std::erase_if(file.items, [&](const Bookmark& b) { return b.id == id; });
  return removed > 0 ? Outcome::Changed : Outcome::Unchanged;
}

Outcome rename_bookmark(BookmarksFile& file, std::uint64_t id, std::string_view title) {
  if (title.empty()) return Outcome::Unchanged;
  Bookmark* b = first_bookmark(file, id);
  if (!b || b->title == title) return Outcome::Unchanged;
  b->title = std::string(title);
  return Outcome::Changed;
}

Outcome set_bookmark_url(BookmarksFile& file, std::uint64_t id, std::string_view url,
                         std::uint64_t now) {
  if (url.empty()) return Outcome::Unchanged;
  for (const auto& other : file.items) {
    if (other.id != id && other.url == url) return Outcome::Unchanged;
  }
  Bookmark* b = first_bookmark(file, id);
  if (!b || b->url == url) return Outcome::Unchanged;
  b->url = std::string(url);
  b->added_at = now;
  return Outcome::Changed;
}

Outcome move_bookmark(BookmarksFile& file, std::uint64_t id, std::optional<std::uint64_t> folder) {
  auto destination = existing_or_top(file, folder);
  std::uint64_t position = next_bookmark_position(file, destination);
  Bookmark* b = first_bookmark(file, id);
  if (!b || same_place(b->folder, destination)) return Outcome::Unchanged;
  b->folder = destination;
  b->position = position;
  sort_bookmarks(file.items);
  normalize_bookmarks(file);
  return Outcome::Changed;
}

Outcome reorder_bookmark(BookmarksFile& file, std::uint64_t id, std::uint64_t index) {
  Bookmark* moved = first_bookmark(file, id);
  if (!moved) return Outcome::Unchanged;
  const std::optional<std::uint64_t> folder = moved->folder;
  const std::size_t moved_at = static_cast<std::size_t>(moved - file.items.data());

  // The folder's bookmarks in bookmark order, as indices into the stored list; the stored
  // list is left alone until the move is known to change something.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < file.items.size(); ++i) {
    if (same_place(file.items[i].folder, folder)) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto &x = file.items[a], &y = file.items[b];
    if (x.position != y.position) return x.position < y.position;
    return x.id < y.id;
  });
  const std::size_t k =
      static_cast<std::size_t>(std::find(order.begin(), order.end(), moved_at) - order.begin());
  const std::uint64_t n = order.size();
  if (index > n || index == k || index == k + 1) return Outcome::Unchanged;

  order.erase(order.begin() + static_cast<std::ptrdiff_t>(k));
  auto slot = static_cast<std::ptrdiff_t>(index > k ? index - 1 : index);
  order.insert(order.begin() + slot, moved_at);
  for (std::size_t p = 0; p < order.size(); ++p) file.items[order[p]].position = p;
  sort_bookmarks(file.items);
  return Outcome::Changed;
}

BookmarkFolder create_bookmark_folder(BookmarksFile& file, std::string_view name,
                                      std::optional<std::uint64_t> parent, std::uint64_t now) {
  BookmarkFolder folder;
  folder.parent = existing_or_top(file, parent);
  folder.id = file.take_id();
  std::string_view trimmed = trim_white_space(name);
  folder.name =
      trimmed.empty() ? std::string(kNewFolderName) : take_chars(trimmed, kFolderNameChars);
  folder.added_at = now;
  folder.position = next_folder_position(file, folder.parent);
  file.folders.push_back(folder);
  return folder;
}

Outcome rename_bookmark_folder(BookmarksFile& file, std::uint64_t id, std::string_view name) {
  if (name.empty()) return Outcome::Unchanged;
  BookmarkFolder* f = first_folder(file, id);
  if (!f || f->name == name) return Outcome::Unchanged;
  f->name = std::string(name);
  return Outcome::Changed;
}

Outcome delete_bookmark_folder(BookmarksFile& file, std::uint64_t id) {
  auto it = std::find_if(file.folders.begin(), file.folders.end(),
                         [&](const BookmarkFolder& f) { return f.id == id; });
  if (it == file.folders.end()) return Outcome::Unchanged;
  std::optional<std::uint64_t> parent = it->parent;
  file.folders.erase(it);
  for (auto& f : file.folders)
    if (f.parent == id) f.parent = parent;
  for (auto& b : file.items)
    if (b.folder == id) b.folder = parent;
  normalize_bookmarks(file);
  return Outcome::Changed;
}

Outcome move_bookmark_folder(BookmarksFile& file, std::uint64_t id,
                             std::optional<std::uint64_t> parent) {
  if (parent) {
    if (*parent == id) return Outcome::Unchanged;
    std::unordered_map<std::uint64_t, std::size_t> first_by_id;
    for (std::size_t i = 0; i < file.folders.size(); ++i)
      first_by_id.emplace(file.folders[i].id, i);
    auto found = first_by_id.find(*parent);
    if (found == first_by_id.end()) return Outcome::Unchanged;
    // Walk up from the destination; meeting the moved folder means it would become its own
    // ancestor. Each folder is visited at most once, so the walk ends on any loaded file.
    std::vector<bool> seen(file.folders.size(), false);
    std::size_t at = found->second;
    for (;;) {
      // A loaded file whose parents loop above the destination: the folder could not hang
      // from the top level there, so the move is refused.
      if (seen[at]) return Outcome::Unchanged;
      seen[at] = true;
      const auto& up = file.folders[at].parent;
      if (!up) break;
      if (*up == id) return Outcome::Unchanged;
      auto next = first_by_id.find(*up);
      if (next == first_by_id.end()) break;
      at = next->second;
    }
  }
  BookmarkFolder* f = first_folder(file, id);
  if (!f || same_place(f->parent, parent)) return Outcome::Unchanged;
  f->parent = parent;
  f->position = next_folder_position(file, parent);
  normalize_bookmarks(file);
  return Outcome::Changed;
}

namespace {

// Resolves entry folder paths to folders of the part, creating the folders a path names.
// Each link of a path chain is resolved once: resolving a path again gives the same folder,
// since every prefix it passed is then in the index and the index only grows.
class FolderResolver {
 public:
  FolderResolver(BookmarksFile& file, std::uint64_t now) : m_file(file), m_now(now) {
    index_existing_folders(file.folders, m_index);
    for (const auto& f : file.folders) {
      auto [it, added] = m_next_position.emplace(f.parent, f.position + 1);
      if (!added && f.position + 1 > it->second) it->second = f.position + 1;
    }
  }

  std::optional<std::uint64_t> resolve(const FolderPath& path) {
    const FolderPath::Link* link = path.link();
    if (!link) return std::nullopt;
    // The links up to the nearest resolved one (or the top level), outermost resolved first.
    std::vector<const FolderPath::Link*> pending;
    Place place;
    for (const FolderPath::Link* at = link; at; at = at->parent.get()) {
      if (auto it = m_resolved.find(at); it != m_resolved.end()) {
        place = it->second;
        break;
      }
      pending.push_back(at);
    }
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
      place = descend(place, (*it)->name);
      m_resolved.emplace(*it, place);
    }
    return place.folder;
  }

 private:
  struct Place {
    std::size_t node = PathIndex::kRoot;
    std::optional<std::uint64_t> folder;
  };

  // Walks the pieces of one name ("/"-separated, trimmed, empty ones skipped).
  Place descend(Place place, std::string_view name) {
    while (true) {
      std::size_t slash = name.find('/');
      std::string_view piece = trim_white_space(name.substr(0, slash));
      if (!piece.empty()) {
        place.node = m_index.child_or_add(place.node, piece);
        if (const auto& existing = m_index.folder_at(place.node)) {
          place.folder = *existing;
        } else {
          place.folder = create(piece, place.folder);
          m_index.set_folder(place.node, *place.folder);
        }
      }
      if (slash == std::string_view::npos) return place;
      name.remove_prefix(slash + 1);
    }
  }

  std::uint64_t create(std::string_view piece, std::optional<std::uint64_t> parent) {
    BookmarkFolder folder;
    folder.id = m_file.take_id();
    folder.name = take_chars(piece, kFolderNameChars);
    folder.added_at = m_now;
    folder.parent = parent;
    auto [it, added] = m_next_position.emplace(parent, 0);
    folder.position = it->second;
    it->second = folder.position + 1;
    m_file.folders.push_back(std::move(folder));
    return m_file.folders.back().id;
  }

  BookmarksFile& m_file;
  std::uint64_t m_now;
  PathIndex m_index;
  std::unordered_map<std::optional<std::uint64_t>, std::uint64_t, GroupHash> m_next_position;
  std::unordered_map<const FolderPath::Link*, Place> m_resolved;
};

}  // namespace

std::uint64_t import_bookmark_entries(BookmarksFile& file, const std::vector<ImportEntry>& entries,
                                      std::uint64_t now) {
  const std::size_t before = file.items.size();
  FolderResolver folders(file, now);
  std::unordered_set<std::string_view> saved;
  saved.reserve(file.items.size() + entries.size());
  // Views into the entries and into a copy of the stored addresses, which stay put while the
  // part's list grows.
  std::vector<std::string> stored_urls;
  stored_urls.reserve(file.items.size());
  for (const auto& b : file.items) stored_urls.push_back(b.url);
  for (const auto& url : stored_urls) saved.insert(url);

  for (const auto& entry : entries) {
    std::optional<std::uint64_t> parent = folders.resolve(entry.folder);
    if (!saved.insert(entry.url).second) continue;
    Bookmark bookmark;
    bookmark.id = file.take_id();
    bookmark.url = entry.url;
    std::string_view title = trim_white_space(entry.title);
    bookmark.title = title.empty() ? entry.url : std::string(title);
    bookmark.added_at = entry.added_at != 0 ? entry.added_at : now;
    bookmark.folder = parent;
    bookmark.position = 0;
    file.items.push_back(std::move(bookmark));
  }

  normalize_bookmarks(file);
  return file.items.size() - before;
}

std::vector<ImportEntry> collect_export_entries(const BookmarksFile& file) {
  FolderPaths paths(file.folders);
  // One shared path per folder: the bookmarks of a folder hold its path once.
  std::unordered_map<std::uint64_t, FolderPath> shared;
  std::vector<ImportEntry> entries;
  entries.reserve(file.items.size());
  for (const auto& b : file.items) {
    ImportEntry entry;
    entry.url = b.url;
    entry.title = b.title;
    entry.added_at = b.added_at;
    if (b.folder) {
      auto it = shared.find(*b.folder);
      if (it == shared.end()) {
        const auto& text = paths.path_of(*b.folder);
        it = shared.emplace(*b.folder, text ? FolderPath(*text) : FolderPath()).first;
      }
      entry.folder = it->second;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace tov::store
