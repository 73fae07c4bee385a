/*
 * Accepts loopback connections in a polling loop, reads one request from each, records it, asks
 * the script for an answer and sends that back before closing. One thread does all of this, so a
 * held answer keeps later clients waiting until its client leaves or the server stops. The script
 * and the recorded requests are shared with the test under one mutex, while an atomic flag ends
 * the loops. The script runs on the server's thread, so whatever it captures must outlive the
 * server and be guarded if the test touches it too.
 */
#pragma once

// A loopback HTTP/1.1 server whose answers a test scripts, one connection at a time on a
// thread of its own. It keeps every request (method, target, headers, body). An answer can
// hold back its head (`delay_head`) or send its head and part of a body that never finishes
// (`stall_body`); both end when the server is destroyed or the client gives up.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tov::testing {

struct ScriptedRequest {
  std::string method;
  std::string target;                          // path and query
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
};

struct ScriptedAnswer {
  int status = 200;
  std::string body;
  std::vector<std::string> headers;  // "Name: value"
  bool delay_head = false;           // never answer
  bool stall_body = false;           // head, then a body that never ends
};

class ScriptedHttpServer {
 public:
  using Script = std::function<ScriptedAnswer(const ScriptedRequest&)>;

  explicit ScriptedHttpServer(Script script) : m_script(std::move(script)) {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_socket, 16) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    // The port was left at zero in `address`, so the kernel picked a free one; it is read back
    // here for `origin`.
    socklen_t length = sizeof address;
    ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, once the socket listens and the port is known, so a client can connect as soon
    // as the constructor returns.
    m_thread = std::thread([this] { serve(); });
  }
  ~ScriptedHttpServer() {
    // The order matters: the flag ends the loops, the join waits for them, and only then is the
    // socket closed, so the thread never polls a closed descriptor. Idle loops notice within about
    // 20 ms, but a half-sent request can hold the join for up to 2 seconds.
    m_stop = true;
    m_thread.join();
    ::close(m_socket);
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  std::vector<ScriptedRequest> requests() {
    std::lock_guard lock(m_mutex);
    // A copy, so the test can look through it while the server thread appends.
    return m_requests;
  }
  void set_script(Script script) {
    std::lock_guard lock(m_mutex);
    // Takes effect with the next request to be recorded; an answer in progress keeps the script it
    // copied.
    m_script = std::move(script);
  }

 private:
  void serve() {
    while (!m_stop) {
      pollfd watch{m_socket, POLLIN, 0};
      // The timeout brings the loop back to check `m_stop`; a blocking accept would leave the
      // destructor waiting in its join.
      if (::poll(&watch, 1, 20) <= 0) continue;
      int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      answer(client);
      ::close(client);
    }
  }

  bool read_request(int client, ScriptedRequest& request) {
    std::string data;
    char buffer[4096];
    // False after 2 seconds of silence, at end of input or on an error; the connection is then
    // dropped and its request not recorded.
    auto read_more = [&] {
      pollfd watch{client, POLLIN, 0};
      if (::poll(&watch, 1, 2000) <= 0) return false;
      ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) return false;
      data.append(buffer, static_cast<std::size_t>(n));
      return true;
    };
    while (data.find("\r\n\r\n") == std::string::npos) {
      if (!read_more()) return false;
    }
    const std::size_t head_end = data.find("\r\n\r\n");
    const std::string head = data.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    const std::size_t s1 = first.find(' ');
    const std::size_t s2 = first.find(' ', s1 + 1);
    request.method = first.substr(0, s1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4,
    // "/a".
    request.target = first.substr(s1 + 1, s2 - s1 - 1);
    // `line_end` is the line break before the header to read, and 2 skips it. With "GET /a
    // HTTP/1.1" first, it is 15 and the header starts at 17. The last header has no break after
    // it, so `next` is npos, which takes the rest and ends the loop.
    while (line_end != std::string::npos && line_end < head.size()) {
      const std::size_t next = head.find("\r\n", line_end + 2);
      const std::string line = head.substr(
          line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t value_at = colon + 1;
        while (value_at < line.size() && line[value_at] == ' ') ++value_at;
        // A header sent twice keeps its last value.
        request.headers[name] = line.substr(value_at);
      }
      line_end = next;
    }
    std::size_t length = 0;
    if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
      length = std::stoul(it->second);
    }
    // The first reads may already have brought part of the body, so only the bytes past the head
    // and its 4-byte blank line count. Without a Content-Length the body stays empty.
    while (data.size() - head_end - 4 < length) {
      if (!read_more()) return false;
    }
    request.body = data.substr(head_end + 4, length);
    return true;
  }

  void hold_until_stopped_or_closed(int client) {
    while (!m_stop) {
      pollfd watch{client, POLLIN, 0};
      if (::poll(&watch, 1, 20) > 0) {
        char c;
        // Bytes that still arrive are dropped one at a time; only end of input or an error ends
        // the wait early.
        if (::read(client, &c, 1) <= 0) return;  // the client gave up
      }
    }
  }

  void answer(int client) {
    ScriptedRequest request;
    if (!read_request(client, request)) return;
    Script script;
    {
      std::lock_guard lock(m_mutex);
      m_requests.push_back(request);
      // Copied under the lock but run outside it, so a script may itself call `requests` or
      // `set_script` without a deadlock. It finds its own request already recorded.
      script = m_script;
    }
    const ScriptedAnswer answer = script(request);
    if (answer.delay_head) {
      hold_until_stopped_or_closed(client);
      return;
    }
    std::string response = "HTTP/1.1 " + std::to_string(answer.status) + " Scripted\r\n";
    for (const auto& header : answer.headers) response += header + "\r\n";
    // A stalled body of 3 bytes is declared as 103, so the client keeps waiting for 100 that never
    // come.
    const std::size_t declared = answer.body.size() + (answer.stall_body ? 100 : 0);
    response += "Content-Length: " + std::to_string(declared) + "\r\nConnection: close\r\n\r\n";
    response += answer.body;
    std::size_t sent = 0;
    while (sent < response.size()) {
      // A client that stops reading early must not end the test program with SIGPIPE.
      ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
    if (answer.stall_body) hold_until_stopped_or_closed(client);
  }

  Script m_script;
  int m_socket = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<ScriptedRequest> m_requests;
  std::thread m_thread;
};

}  // namespace tov::testing
