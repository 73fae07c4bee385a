#pragma once

// The application context built once at start-up from the generated manifest: identity,
// the main window template, deep-link schemes and the command permissions.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tov::platform {

struct WindowTemplate {
  std::string label;
  std::string url;
  std::string title;
  int width = 0, height = 0, min_width = 0, min_height = 0;
  bool visible = false;
  bool decorations = false;
  bool resizable = true;
  bool drag_drop = false;
  bool zoom_hotkeys = false;
};

struct Capability {
  bool local_only = true;
  std::vector<std::string> window_patterns;  // whole-label, case-sensitive globs
  std::set<std::string, std::less<>> commands;         // application commands admitted
  std::set<std::string, std::less<>> shell_operations;  // the shell's own operations admitted
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string package_name;
  WindowTemplate main_window;
  std::vector<std::string> deep_link_schemes;
  std::vector<std::string> app_commands;  // every command the permission manifest names
  Capability capability;
};

// Parses the embedded manifest texts; throws on a malformed manifest (a build fault).
AppContext generate_context();
AppContext parse_context(const char* manifest_json, const char* permissions_json,
                         const char* capability_json);

}  // namespace tov::platform
