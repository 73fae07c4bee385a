#pragma once

// The command bridge between interface views and the native side, without the toolkit: the
// script each interface view gets, the form of its messages, and the road of one call
// (admission, the shell's own operations, the command dispatcher). The GTK side hands every
// message in and sends the one answer back.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "core/command.h"
#include "platform/ground/acl.h"
#include "platform/interface/listener_registry.h"

namespace tov::platform {

// The name the interface's messages are posted to (window.webkit.messageHandlers.<name>).
inline constexpr const char* kBridgeHandlerName = "tovrelin";

// The private scheme the embedded interface is served on, and its one origin.
inline constexpr const char* kInterfaceScheme = "tovrelin-ui";
inline constexpr const char* kInterfaceHost = "app";
inline constexpr const char* kInterfaceOriginPrefix = "tovrelin-ui://app/";

// Whether an address lies on the interface's origin (scheme, host, no user or port).
bool is_interface_address(std::string_view uri);

// The start-up script of an interface view: defines window.__TOVRELIN__ for the given label.
std::string bridge_script(std::string_view window_label);

// The script that hands one event to listeners `ids` of a view. `payload_json` is JSON text.
std::string delivery_script(const std::vector<std::uint64_t>& ids, std::string_view event,
                            std::string_view payload_json);

// JSON text of a value for a script or a reply; invalid UTF-8 is replaced, never thrown.
std::string json_text(const Json& value);

// The caller's name for one call, as its message carries it (a short text), if any. A call
// answered after its message was handled is answered by this name.
std::optional<std::string> call_name_of(std::string_view message);

// The script that hands the late answer of call `call` to the view that made it: the answer's
// JSON text, or its error text.
std::string answer_script(std::string_view call, const Result<std::string>& answer);

enum class WindowOp { StartDragging, ToggleMaximize, Minimize, Close };

struct BridgeCaller {
  std::string window_label;
  std::string view_label;
  CallOrigin origin = CallOrigin::Remote;
};

// The answer of one call: JSON text of the value, or the error text. Always called on the
// main thread.
using BridgeReply = std::function<void(Result<std::string>)>;

// The text a call gets when whatever held it let it go without answering.
inline constexpr const char* kUnansweredText = "the command ended without an answer";

// Wraps `send` so that a call gets exactly one answer: the first one given goes on, later ones
// are dropped, and when the last copy goes without one, `post_main` hands `send` the error
// above (the last copy may go on any thread). Call the result on the main thread only.
BridgeReply answer_once(BridgeReply send,
                        std::function<void(std::function<void()>)> post_main);

class Bridge {
 public:
  using WindowOpRunner = std::function<Status(std::string_view window_label, WindowOp op)>;

  Bridge(App& app, const CommandTable& table, const Capability& capability,
         ListenerRegistry& listeners, WindowOpRunner window_ops);

  // Takes one message as posted by the script; answers exactly once.
  void handle(const BridgeCaller& caller, std::string_view message, BridgeReply reply);

 private:
  Result<Json> shell_operation(const BridgeCaller& caller, std::string_view name, const Json& args);

  App& m_app;
  const CommandTable& m_table;
  const Capability& m_capability;
  ListenerRegistry& m_listeners;
  WindowOpRunner m_window_ops;
};

}  // namespace tov::platform
