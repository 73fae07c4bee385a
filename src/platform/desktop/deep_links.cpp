/*
 * Finds links in command lines, keeps the current one and tells listeners of later ones, and
 * registers the browser as the schemes' handler. Both kinds of start go through
 * deep_link_from_args. The mutex guards the current links, the listeners and the id counter, while
 * the schemes are set once at construction and read without it. Registration uses none of that
 * state: it writes the icons, then the desktop entry, and then has GIO make that entry the
 * default, which needs the file in place.
 */
#include "platform/desktop/deep_links.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <filesystem>

#include "base/private_files.h"

namespace tov::platform {

std::optional<std::string> deep_link_from_args(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& schemes) {
  if (argv.size() < 2) return std::nullopt;
  const std::string& arg = argv[1];
  // Parsing demands a scheme, so a plain word or a relative path such as "notes.txt" yields null
  // here and counts as no link.
  GUri* uri = g_uri_parse(arg.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  g_uri_unref(uri);
  // The argument is returned as it was typed, not normalised: with the scheme "abc", the argument
  // "ABC:page" matches and comes back as "ABC:page".
  for (const auto& s : schemes)
    if (g_ascii_strcasecmp(s.c_str(), scheme.c_str()) == 0) return arg;
  return std::nullopt;
}

DeepLinks::DeepLinks(std::vector<std::string> schemes) : m_schemes(std::move(schemes)) {}

void DeepLinks::take_start_arguments(const std::vector<std::string>& argv) {
  auto link = deep_link_from_args(argv, m_schemes);
  std::lock_guard lock(m_mutex);
  // A start without a link leaves the list empty. Listeners are not called from here, so whoever
  // wants this link reads it through current().
  m_current.clear();
  if (link) m_current.push_back(*link);
}

std::optional<std::string> DeepLinks::take_second_start(const std::vector<std::string>& argv) {
  auto link = deep_link_from_args(argv, m_schemes);
  // A later start without a link leaves the current link as it was and calls nobody.
  if (!link) return std::nullopt;
  std::vector<DeepLinkListener> listeners;
  {
    std::lock_guard lock(m_mutex);
    m_current = {*link};
    // The listeners are copied so they can run after the lock is released. One that calls
    // current() or remove_listener() would otherwise block on the mutex its own thread holds. A
    // listener removed after this copy may still be called for this link.
    for (const auto& [id, listener] : m_listeners) listeners.push_back(listener);
  }
  const std::vector<std::string> urls{*link};
  for (const auto& listener : listeners) listener(urls);
  return link;
}

std::vector<std::string> DeepLinks::current() const {
  std::lock_guard lock(m_mutex);
  return m_current;
}

int DeepLinks::add_listener(DeepLinkListener listener) {
  std::lock_guard lock(m_mutex);
  // Ids start at 1 and are not reused after a removal, so an old id cannot remove a newer
  // listener.
  int id = m_next_id++;
  m_listeners.emplace_back(id, std::move(listener));
  return id;
}

void DeepLinks::remove_listener(int id) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
}

// Quoting keeps a path with spaces as one argument. A percent sign is doubled because a single one
// starts a field code. For example, /opt/my app$1 becomes "/opt/my app\$1", and 50% becomes
// "50%%".
std::string desktop_exec_argument(std::string_view argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

// The name depends on the id alone, so registering again rewrites the same entry instead of adding
// another.
std::string desktop_entry_file_name(std::string_view app_id) {
  return std::string(app_id) + "-handler.desktop";
}

std::string desktop_entry_text(std::string_view product_name, std::string_view executable,
                               const std::vector<std::string>& schemes,
                               std::string_view icon_name) {
  GKeyFile* file = g_key_file_new();
  const char* group = G_KEY_FILE_DESKTOP_GROUP;
  g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_TYPE,
                        G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
  g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_NAME,
                        std::string(product_name).c_str());
  // The key file escapes backslashes once more, as the format's string type wants.
  std::string exec = desktop_exec_argument(executable) + " %u";
  // The field code is added after the quoting, which would have turned it into a literal %%u. The
  // desktop replaces it with one address, which arrives as the first argument, where
  // deep_link_from_args looks.
  g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_EXEC, exec.c_str());
  g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_ICON, std::string(icon_name).c_str());
  g_key_file_set_boolean(file, group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
  // Hides the entry from application menus while it can still serve as a handler.
  g_key_file_set_boolean(file, group, G_KEY_FILE_DESKTOP_KEY_NO_DISPLAY, TRUE);
  std::vector<std::string> types;
  for (const auto& s : schemes) types.push_back("x-scheme-handler/" + s);
  std::vector<const char*> list;
  // These pointers refer to the strings in `types`, so that vector must be complete first: growing
  // it could move the strings.
  for (const auto& t : types) list.push_back(t.c_str());
  g_key_file_set_string_list(file, group, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, list.data(),
                             list.size());
  gsize length = 0;
  char* data = g_key_file_to_data(file, &length, nullptr);
  std::string text(data, length);
  g_free(data);
  g_key_file_free(file);
  return text;
}

namespace {

// Writes `bytes` to `file` unless it already holds them (g_file_set_contents replaces atomically).
Status write_if_changed(const std::filesystem::path& file, std::string_view bytes) {
  char* existing = nullptr;
  gsize existing_length = 0;
  // A file that is missing or cannot be read counts as different. The comparison is then skipped,
  // so even empty `bytes` still create the file.
  bool same = g_file_get_contents(file.c_str(), &existing, &existing_length, nullptr) &&
              std::string_view(existing, existing_length) == bytes;
  g_free(existing);
  GError* error = nullptr;
  if (!same && !g_file_set_contents(file.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                                    &error)) {
    std::string message = error->message;
    g_error_free(error);
    return Error{message};
  }
  return ok_status();
}

// The icon theme's own sizes folders, so launchers and menus find the icon by name.
Status install_icons(const std::filesystem::path& data_home, std::string_view app_id,
                     const std::vector<DesktopIcon>& icons) {
  // An icon of size 48 goes to icons/hicolor/48x48/apps under the application's id, the same name
  // the desktop entry gives as its icon. The first failure ends the loop and leaves the icons
  // already written.
  for (const auto& icon : icons) {
    std::string size = std::to_string(icon.size) + "x" + std::to_string(icon.size);
    std::filesystem::path dir = data_home / "icons" / "hicolor" / size / "apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return Error{"could not create " + dir.string() + ": " + ec.message()};
    if (auto written = write_if_changed(dir / (std::string(app_id) + ".png"), icon.png); !written)
      return written;
  }
  return ok_status();
}

}  // namespace

// Each step runs only if the one before succeeded, and nothing is rolled back. Calling this again
// after a failure is fine, as files that already match are left untouched.
Status register_schemes_with_desktop(std::string_view data_home, std::string_view app_id,
                                     std::string_view product_name, std::string_view executable,
                                     const std::vector<std::string>& schemes,
                                     const std::vector<DesktopIcon>& icons) {
  std::filesystem::path dir = std::filesystem::path(std::string(data_home)) / "applications";
  // A data home that does not exist yet is made the user's alone, as the XDG rules ask; the
  // applications folder inside it is the desktop's and keeps the usual mode.
  if (auto made = make_private_folders(std::string(data_home)); !made) return made;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Error{"could not create " + dir.string() + ": " + ec.message()};
  std::filesystem::path file = dir / desktop_entry_file_name(app_id);
  if (auto installed = install_icons(std::string(data_home), app_id, icons); !installed)
    return installed;
  std::string text = desktop_entry_text(product_name, executable, schemes, app_id);
  if (auto written = write_if_changed(file, text); !written) return written;
  GError* error = nullptr;
  // The entry is loaded from the file just written because GIO needs an application object to set
  // as default.
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
  if (!info) return Error{"the desktop entry " + file.string() + " could not be read back"};
  for (const auto& scheme : schemes) {
    std::string type = "x-scheme-handler/" + scheme;
    // A failure at the second scheme leaves the first one registered. The object is released on
    // this path as well as after the loop.
    if (!g_app_info_set_as_default_for_type(G_APP_INFO(info), type.c_str(), &error)) {
      std::string message = error->message;
      g_error_free(error);
      g_object_unref(info);
      return Error{message};
    }
  }
  g_object_unref(info);
  return ok_status();
}

}  // namespace tov::platform
