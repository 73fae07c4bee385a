#pragma once

// One HTTP/1.1 request over libcurl, made with a client of its own: TLS checked against the
// system's roots, redirects followed, a limit on the whole request (the body included), no
// user agent unless asked for, curl's default `Accept: */*`. Blocks its thread: call it from a
// task, never on the main thread.

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tov::http {

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::optional<std::string> body;
  std::chrono::milliseconds limit{20000};
  std::optional<std::string> user_agent;
};

struct Response {
  long status = 0;
  std::string body;  // the raw bytes
};

enum class Failure {
  Setup,     // the client could not be made
  NoAnswer,  // no final answer arrived: connection, name, TLS, redirect, time limit
  Body,      // the final answer's head arrived, its body could not be read whole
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
