/*
 * Carries calls from an interface page to native code and brings answers and events back.
 * Bridge::handle parses a message, checks admission, then either runs a shell operation on the
 * spot or dispatches to the command table, whose answer may come from another thread and is then
 * posted to the main one. bridge_script builds the page's side, and delivery_script and
 * answer_script build the calls into the functions it defines. answer_once guards a reply so that
 * a call dropped without an answer still gets an error.
 */
#include "platform/interface/bridge.h"

#include <glib.h>

#include <memory>
#include <utility>

#include "core/args.h"
#include "platform/ground/trace.h"

namespace tov::platform {

bool is_interface_address(std::string_view uri) {
  GUri* parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  const char* path = g_uri_get_path(parsed);
  // The scheme is compared without regard to case, the host exactly. A port, even a usual one such
  // as 80, fails the test, and so does an address that ends right after the host, because its path
  // is empty.
  bool ok = scheme && g_ascii_strcasecmp(scheme, kInterfaceScheme) == 0 && host &&
            std::string_view(host) == kInterfaceHost && !g_uri_get_userinfo(parsed) &&
            g_uri_get_port(parsed) == -1 && path && path[0] == '/';
  // The scheme, host and path pointers belong to the parsed URI, so it is released only after the
  // checks.
  g_uri_unref(parsed);
  return ok;
}

std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// In the page, invoke files its promise under a fresh call name before posting. A string reply
// settles it at once; any other reply leaves it waiting for __TOVRELIN_ANSWER__. settle removes
// the entry first, so a second answer finds nothing. listen stores the handler before telling the
// native side, so an event that arrives ahead of the reply still reaches it, and drops the handler
// if the call is refused. Running the script twice in one document changes nothing the second
// time.
std::string bridge_script(std::string_view window_label) {
  // One closure, so the page can neither see nor replace the message port it uses:
  // every helper is captured before any of the interface's own scripts runs.
  static constexpr std::string_view kBody = R"JS(
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__TOVRELIN__')) return;
  const port = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.tovrelin;
  if (!port) return;
  const post = port.postMessage.bind(port);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const text = (e) =>
    e !== null && typeof e === 'object' && 'message' in e ? String(e.message) : String(e);
  // A call answered while its message is handled gets its answer as the message's reply; any
  // other is answered later by name through __TOVRELIN_ANSWER__. Names carry this document's
  // own random prefix, so an answer meant for an earlier document of the view finds no call.
  const calls = new Map();
  const prefix = (() => {
    try {
      const words = new Uint32Array(2);
      crypto.getRandomValues(words);
      return words[0].toString(36) + words[1].toString(36) + '.';
    } catch (e) {
      return Math.random().toString(36).slice(2) + '.';
    }
  })();
  let nextCall = 1;
  function settle(call, ok, value) {
    const waiting = calls.get(call);
    if (!waiting) return;
    calls.delete(call);
    if (ok) waiting.resolve(value);
    else waiting.reject(value);
  }
  function invoke(cmd, args) {
    const call = prefix + nextCall++;
    let message;
    try {
      message = stringify({ cmd: String(cmd), args: args === undefined ? {} : args, call });
    } catch (e) {
      return Promise.reject(text(e));
    }
    return new Promise((resolve, reject) => {
      calls.set(call, { resolve, reject });
      post(message).then(
        (reply) => { if (typeof reply === 'string') settle(call, true, parse(reply)); },
        (e) => settle(call, false, text(e)));
    });
  }
  function answer(call, ok, value) {
    settle(String(call), ok === true, ok === true ? value : String(value));
  }
  const listeners = new Map();
  let nextId = 1;
  function listen(event, handler, scope) {
    const id = nextId++;
    const name = String(event);
    listeners.set(id, { event: name, handler });
    return invoke('plugin:event|listen', { event: name, scope, id }).then(
      () => async () => {
        if (!listeners.delete(id)) return;
        await invoke('plugin:event|unlisten', { event: name, id });
      },
      (e) => { listeners.delete(id); throw e; });
  }
  function deliver(ids, event, payload) {
    for (const id of ids) {
      const entry = listeners.get(id);
      if (!entry || entry.event !== event) continue;
      try {
        entry.handler({ event, id, payload });
      } catch (e) {
        console.error(e);
      }
    }
  }
  const op = (name) => () => invoke('plugin:window|' + name, {}).then(() => undefined);
  const bridge = Object.freeze({
    label,
    invoke,
    listen,
    window: Object.freeze({
      startDragging: op('start_dragging'),
      toggleMaximize: op('toggle_maximize'),
      minimize: op('minimize'),
      close: op('close'),
    }),
  });
  Object.defineProperty(window, '__TOVRELIN__', { value: bridge });
  Object.defineProperty(window, '__TOVRELIN_DELIVER__', { value: deliver });
  Object.defineProperty(window, '__TOVRELIN_ANSWER__', { value: answer });
)JS";
  std::string script = "(function () {\n  const label = ";
  // JSON text is also a JavaScript string literal, so quotes or backslashes in the label cannot
  // end the string early.
  script += json_text(Json(std::string(window_label)));
  script += ";";
  script += kBody;
  script += "})();\n";
  return script;
}

// Ids 3 and 7 give the list [3,7]. The payload is spliced in as it stands and must be valid JSON,
// while the event name is encoded here. The && guard makes the script do nothing in a document
// without the bridge, and void 0 leaves it without a result value.
std::string delivery_script(const std::vector<std::uint64_t>& ids, std::string_view event,
                            std::string_view payload_json) {
  std::string script = "window.__TOVRELIN_DELIVER__&&window.__TOVRELIN_DELIVER__([";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) script += ',';
    script += std::to_string(ids[i]);
  }
  script += "],";
  script += json_text(Json(std::string(event)));
  script += ",";
  script += payload_json;
  script += ");void 0";
  return script;
}

std::optional<std::string> call_name_of(std::string_view message) {
  // Counted in bytes: 64 passes, 65 does not. The script's usual names stay far below, with two
  // 32-bit words of at most 7 base-36 digits each, a dot and a counter.
  constexpr std::size_t kLongestName = 64;
  Json value = Json::parse(message, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  auto call = value.find("call");
  if (call == value.end() || !call->is_string()) return std::nullopt;
  auto name = call->get<std::string>();
  if (name.empty() || name.size() > kLongestName) return std::nullopt;
  return name;
}

// A successful answer is already JSON text and goes in unquoted; an error is plain text and must
// be encoded as a string first.
std::string answer_script(std::string_view call, const Result<std::string>& answer) {
  std::string script = "window.__TOVRELIN_ANSWER__&&window.__TOVRELIN_ANSWER__(";
  script += json_text(Json(std::string(call)));
  if (answer) {
    script += ",true,";
    script += *answer;
  } else {
    script += ",false,";
    script += json_text(Json(answer.message()));
  }
  script += ");void 0";
  return script;
}

namespace {

// The state shared by all copies of one guarded reply; its destructor runs when the last copy
// goes. Copying is deleted because each copy's destructor could send its own error.
struct OnceState {
  BridgeReply send;
  std::function<void(std::function<void()>)> post_main;
  // A plain bool without a lock, which relies on answers being given on the main thread only.
  bool answered = false;
  OnceState(BridgeReply s, std::function<void(std::function<void()>)> p)
      : send(std::move(s)), post_main(std::move(p)) {}
  OnceState(const OnceState&) = delete;
  OnceState& operator=(const OnceState&) = delete;
  ~OnceState() {
    if (answered || !send || !post_main) return;
    // send is moved into the posted work because this object is gone by the time the work runs.
    post_main([send = std::move(send)] { send(Error{kUnansweredText}); });
  }
};

}  // namespace

BridgeReply answer_once(BridgeReply send, std::function<void(std::function<void()>)> post_main) {
  auto state = std::make_shared<OnceState>(std::move(send), std::move(post_main));
  return [state](Result<std::string> answer) {
    if (state->answered) return;
    // Set before sending, so an answer given from inside send is dropped too.
    state->answered = true;
    state->send(std::move(answer));
  };
}

// The app, table, capability and listeners are kept by reference and must outlive the bridge.
Bridge::Bridge(App& app, const CommandTable& table, const Capability& capability,
               ListenerRegistry& listeners, WindowOpRunner window_ops)
    : m_app(app),
      m_table(table),
      m_capability(capability),
      m_listeners(listeners),
      m_window_ops(std::move(window_ops)) {}

namespace {

struct Message {
  std::string name;
  Json args;
};

Result<Message> parse_message(std::string_view text) {
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return Error{"malformed bridge message"};
  auto cmd = value.find("cmd");
  if (cmd == value.end() || !cmd->is_string()) return Error{"malformed bridge message"};
  Message message{cmd->get<std::string>(), Json::object()};
  // A message without args gets an empty object. Args of another type are passed on unchanged.
  if (auto args = value.find("args"); args != value.end()) message.args = std::move(*args);
  return message;
}

constexpr std::string_view kShellPrefix = "plugin:";

}  // namespace

void Bridge::handle(const BridgeCaller& caller, std::string_view text, BridgeReply reply) {
  // The wrapper goes on before the message is parsed for real, so malformed and refused calls are
  // traced as well, the malformed ones under the name "?".
  if (tracing()) {
    // Every answer is traced with the call it belongs to.
    auto name = parse_message(text);
    std::string what =
        "call " + (name ? name->name : std::string("?")) + " from " + caller.window_label;
    reply = [what, inner = std::move(reply)](Result<std::string> answer) {
      trace(what + (answer ? std::string(": ok") : ": " + answer.message()));
      inner(std::move(answer));
    };
  }
  auto message = parse_message(text);
  if (!message) {
    reply(message.error());
    return;
  }
  // Admission comes before the name is looked up anywhere, so a refused call has no effect.
  if (auto refusal =
          check_admission(m_capability, message->name, caller.window_label, caller.origin)) {
    reply(Error{*refusal});
    return;
  }
  // Names with this prefix never reach the command table, and their answer is given before handle
  // returns.
  if (std::string_view(message->name).substr(0, kShellPrefix.size()) == kShellPrefix) {
    auto result = shell_operation(caller, message->name, message->args);
    if (result) {
      reply(json_text(*result));
    } else {
      reply(result.error());
    }
    return;
  }

  // Task commands answer from a worker: the text is made there and handed to the main thread.
  App& app = m_app;
  // The reply is needed both by the answer callback and by the not-found path below, and
  // std::function must be copyable; sharing it lets every copy use the same one.
  auto shared_reply = std::make_shared<BridgeReply>(std::move(reply));
  Reply on_answer = [&app, shared_reply](CommandResult result) {
    Result<std::string> answer =
        result ? Result<std::string>(json_text(*result)) : Result<std::string>(result.error());
    // A command that answers on the main thread replies directly, without a trip through the event
    // loop.
    if (app.on_main_thread()) {
      (*shared_reply)(std::move(answer));
      return;
    }
    // The lambda is mutable so that the answer can be moved out of it instead of copied.
    app.post_main([shared_reply, answer = std::move(answer)]() mutable {
      (*shared_reply)(std::move(answer));
    });
  };
  std::string name = message->name;
  Call call{m_app, name, std::move(message->args), false,
            Caller{caller.window_label, caller.view_label}};
  if (!dispatch(m_table, std::move(call), on_answer)) {
    (*shared_reply)(Error{not_found_text(name)});
  }
}

// Arguments are read one by one and the first bad one is returned as the error, before any
// listener is changed.
Result<Json> Bridge::shell_operation(const BridgeCaller& caller, std::string_view name,
                                     const Json& args) {
  Args reader(name, args);
  if (name == "plugin:event|listen") {
    auto event = reader.text("event");
    if (!event) return event.error();
    auto scope_word = reader.choice("scope", {"window", "any"});
    if (!scope_word) return scope_word.error();
    auto id = reader.u64("id");
    if (!id) return id.error();
    // The scope is dereferenced unchecked because choice has admitted only "window" and "any"; a
    // new word must be known to parse_listen_scope too. Each page numbers its listeners from 1, so
    // ids repeat between views and the view label goes with them.
    m_listeners.add(caller.view_label, caller.window_label, *id, *event,
                    *parse_listen_scope(*scope_word));
    return Json(*id);
  }
  if (name == "plugin:event|unlisten") {
    auto id = reader.u64("id");
    if (!id) return id.error();
    m_listeners.remove(caller.view_label, *id);
    return Json(nullptr);
  }
  // Left unset here: each branch below must assign it or return.
  WindowOp op;
  if (name == "plugin:window|start_dragging") {
    op = WindowOp::StartDragging;
  } else if (name == "plugin:window|toggle_maximize") {
    op = WindowOp::ToggleMaximize;
  } else if (name == "plugin:window|minimize") {
    op = WindowOp::Minimize;
  } else if (name == "plugin:window|close") {
    op = WindowOp::Close;
  } else {
    return Error{not_found_text(name)};
  }
  // Calling an empty std::function would throw, so a missing runner becomes an ordinary error.
  if (!m_window_ops) return Error{"window operations are not available"};
  // The label comes from the caller record, not from the arguments, so a page can only act on its
  // own window.
  auto done = m_window_ops(caller.window_label, op);
  if (!done) return done.error();
  return Json(nullptr);
}

}  // namespace tov::platform
