/*
 * Orders bookmarks and folders, repairs ids and parent links, and builds folder paths. Sorting,
 * child lookup and position counting share one group key, so they agree on which records belong
 * together. Normalizing walks down from the top level by folder id, while paths are built the
 * other way, from a folder up through its parents.
 */
#include "store/bookmark_tree.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace tov::store {

namespace {

// The group key of a folder value: the top level sorts before every folder id.
struct GroupKey {
  // Field order matters: the defaulted comparison looks at nested first, so the top level {false,
  // 0} stays distinct from, and before, a folder with id 0, {true, 0}.
  bool nested;
  std::uint64_t id;
  auto operator<=>(const GroupKey&) const = default;
};

GroupKey group_of(const std::optional<std::uint64_t>& folder) {
  return folder ? GroupKey{true, *folder} : GroupKey{false, 0};
}

struct GroupKeyHash {
  std::size_t operator()(const GroupKey& k) const {
    // Mixing in the flag keeps {false, 0} and {true, 0} from hashing alike.
    return std::hash<std::uint64_t>{}(k.id) ^ (k.nested ? 0x9e3779b97f4a7c15ULL : 0);
  }
};

}  // namespace

void sort_bookmarks(std::vector<Bookmark>& bookmarks) {
  // The id settles equal positions, so only records alike in folder, position and id keep their
  // stored order.
  std::stable_sort(bookmarks.begin(), bookmarks.end(), [](const Bookmark& a, const Bookmark& b) {
    auto ka = group_of(a.folder), kb = group_of(b.folder);
    if (ka != kb) return ka < kb;
    if (a.position != b.position) return a.position < b.position;
    return a.id < b.id;
  });
}

void sort_bookmark_folders(std::vector<BookmarkFolder>& folders) {
  std::stable_sort(folders.begin(), folders.end(),
                   [](const BookmarkFolder& a, const BookmarkFolder& b) {
                     auto ka = group_of(a.parent), kb = group_of(b.parent);
                     if (ka != kb) return ka < kb;
                     if (a.position != b.position) return a.position < b.position;
                     return a.id < b.id;
                   });
}

void normalize_bookmarks(BookmarksFile& file) {
  std::vector<BookmarkFolder> old = std::move(file.folders);
  std::vector<BookmarkFolder> fresh;
  fresh.reserve(old.size());

  // Children of every folder value, in stored order.
  std::unordered_map<GroupKey, std::vector<std::size_t>, GroupKeyHash> children;
  // The groups hold indexes into old, so old must keep its size and order from here on.
  for (std::size_t i = 0; i < old.size(); ++i) children[group_of(old[i].parent)].push_back(i);

  std::vector<bool> reached(old.size(), false);
  // Each parent value is expanded once, so repeated ids or cycles cannot loop or duplicate.
  std::unordered_set<GroupKey, GroupKeyHash> expanded;
  std::vector<GroupKey> stack{group_of(std::nullopt)};
  while (!stack.empty()) {
    GroupKey parent = stack.back();
    stack.pop_back();
    if (!expanded.insert(parent).second) continue;
    auto it = children.find(parent);
    if (it == children.end()) continue;
    std::vector<std::size_t> group = it->second;
    std::stable_sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
      if (old[a].position != old[b].position) return old[a].position < old[b].position;
      return old[a].id < old[b].id;
    });
    // Counting down pushes the lowest position last, so that its children are expanded first. k is
    // the rank in the sorted group: positions 3, 8, 8 become 0, 1, 2.
    for (std::size_t k = group.size(); k-- > 0;) {
      std::size_t index = group[k];
      if (reached[index]) continue;
      reached[index] = true;
      BookmarkFolder folder = old[index];
      folder.position = k;
      stack.push_back(GroupKey{true, folder.id});
      fresh.push_back(std::move(folder));
    }
  }
  // With folder 5 under 6 and 6 under 5, neither group is ever pushed from the top level, so both
  // arrive here and lose their parent.
  for (std::size_t i = 0; i < old.size(); ++i) {
    if (reached[i]) continue;
    BookmarkFolder folder = std::move(old[i]);
    folder.parent.reset();
    folder.position = fresh.size();
    fresh.push_back(std::move(folder));
  }
  file.folders = std::move(fresh);

  // The counters number bookmarks in list order, so the sort must come first. In one folder, ids
  // 12, 3 and 5 at positions 4, 4 and 9 end as 3 at 0, 12 at 1 and 5 at 2.
  sort_bookmarks(file.items);
  std::unordered_map<GroupKey, std::uint64_t, GroupKeyHash> counters;
  for (auto& bookmark : file.items) bookmark.position = counters[group_of(bookmark.folder)]++;
}

IdRepair repair_bookmark_ids(BookmarksFile& file) {
  IdRepair repair;
  std::unordered_set<std::uint64_t> seen;
  seen.reserve(file.folders.size() + file.items.size());
  std::uint64_t largest = 0;
  // Points into both vectors, so neither may gain or lose records before the renumbering below.
  std::vector<std::uint64_t*> repeated;
  auto claim = [&](std::uint64_t& id) {
    // A repeat can skip the maximum, as its value was counted when first seen.
    if (!seen.insert(id).second) {
      repeated.push_back(&id);
      return;
    }
    largest = std::max(largest, id);
  };
  for (auto& folder : file.folders) claim(folder.id);
  for (auto& bookmark : file.items) claim(bookmark.id);
  // Raised before renumbering so that new ids are free. Folders 1, 2 and bookmarks 2, 3 with
  // next_id 1 give next_id 3, and the bookmark with id 2 becomes 4.
  if (file.next_id < largest) {
    file.next_id = largest;
    repair.raised_next_id = true;
  }
  for (std::uint64_t* id : repeated) {
    // Only a file already at the last id could run out; it keeps the repeat rather than
    // wrapping to ids that are taken.
    if (file.next_id == std::numeric_limits<std::uint64_t>::max()) break;
    *id = file.take_id();
    ++repair.renumbered;
  }
  return repair;
}

std::optional<std::string> folder_path(const std::vector<BookmarkFolder>& folders,
                                       std::uint64_t id) {
  // path_of returns a reference into this local object; returning by value copies the path out
  // before it is destroyed.
  FolderPaths paths(folders);
  return paths.path_of(id);
}

// Keeps a reference to the list, which must outlive this object and stay unchanged while it is
// used. emplace ignores later repeats, so an id names its first folder.
FolderPaths::FolderPaths(const std::vector<BookmarkFolder>& folders) : m_folders(folders) {
  m_first_by_id.reserve(folders.size());
  for (std::size_t i = 0; i < folders.size(); ++i) m_first_by_id.emplace(folders[i].id, i);
}

// A missing path is remembered too. The returned reference survives later calls, because
// unordered_map does not move its elements when it grows.
const std::optional<std::string>& FolderPaths::path_of(std::uint64_t id) {
  if (auto it = m_memo.find(id); it != m_memo.end()) return it->second;

  std::vector<const std::string*> names;
  std::optional<std::uint64_t> at = id;
  bool complete = true;
  while (at) {
    // Two folders that are each other's parent yield two names, then the third step finds 2 >= 2
    // and stops.
    auto found = m_first_by_id.find(*at);
    // A missing folder, or more names than there are folders (a cycle), gives no path.
    if (found == m_first_by_id.end() || names.size() >= m_folders.size()) {
      complete = false;
      break;
    }
    const BookmarkFolder& folder = m_folders[found->second];
    names.push_back(&folder.name);
    at = folder.parent;
  }
  std::optional<std::string> path;
  if (complete) {
    std::string text;
    // The names were gathered from the folder upwards, so they are joined in reverse.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      if (it != names.rbegin()) text += '/';
      text += **it;
    }
    path = std::move(text);
  }
  return m_memo.emplace(id, std::move(path)).first->second;
}

}  // namespace tov::store
