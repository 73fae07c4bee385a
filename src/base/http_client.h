#pragma once

// One HTTP/1.1 request over libcurl, made with a client of its own: TLS checked against the
// system's roots, redirects followed, a limit on the whole request (the body included), no
// user agent unless asked for, curl's default `Accept: */*`. Blocks its thread: call it from a
// task, never on the main thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tov::http {

inline constexpr std::uint64_t kDefaultBodyLimit = 1024 * 1024;

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::optional<std::string> body;
  std::chrono::milliseconds limit{20000};  // zero: none
  // The longest the connection may take to open, and the longest a transfer may go on without
  // receiving a byte: a transfer that still receives bytes, however slowly, is never cut by it.
  // Zero: none.
  std::chrono::milliseconds stall_limit{0};
  std::optional<std::string> user_agent;
  // The most body bytes the reader of the answer can need: the transfer stops once the body
  // would grow past it, and the request fails as a body not read whole. Every answer is bounded;
  // a reader that needs more says so.
  std::uint64_t body_limit = kDefaultBodyLimit;
  // Asked with the numeric address of every server the request is about to connect to (after
  // each redirect too, once its name is resolved; the proxy, when there is one): false refuses
  // that address before any connection is made to it, and a request left with no address
  // allowed fails. None: every server.
  std::function<bool(std::string_view address)> allow_peer;
  // The proxy to go through, as curl reads one ("http://host:port", "socks5h://host:port"); an
  // empty one: none. Unset: curl's own choice from the environment.
  std::optional<std::string> proxy;
  // Off: a redirect is the answer, and its target is in `Response::redirect_to`.
  bool follow_redirects = true;
};

struct Response {
  long status = 0;
  std::string body;         // the raw bytes
  std::string redirect_to;  // an unfollowed redirect's target, made absolute
};

enum class Failure {
  Setup,     // the client could not be made
  NoAnswer,  // no final answer arrived: connection, name, TLS, redirect, time limit
  Body,      // the final answer's head arrived, its body could not be read whole (or was
             // longer than the request's body limit)
};

struct Error {
  Failure failure;
  std::string cause;
  long status = 0;  // of the final answer's head, for a Body failure
};

using Outcome = std::variant<Response, Error>;

// A client for one operation: its requests share the connection cache (one operation's second
// request reuses the first one's connection). Not shared between threads.
class Client {
 public:
  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // False when the client could not be made; every request then fails with Setup.
  bool usable() const { return m_handle != nullptr; }
  Outcome send(const Request& request);

 private:
  void* m_handle = nullptr;  // CURL
};

// One request with a client of its own.
Outcome send(const Request& request);

// The configured limit of every request (shorter in a test build when the environment says so).
std::chrono::milliseconds default_limit();

}  // namespace tov::http
