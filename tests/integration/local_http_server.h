/*
 * Listens on a port the kernel picks and answers plain HTTP from a single thread, one connection
 * at a time and one request per connection. The constructor returns with the socket already
 * listening, so url() can be used straight away. Paths are recorded by the serving thread and read
 * by asked() from the caller's, so both take the mutex. The destructor stops and joins the thread.
 */
#pragma once

// A tiny HTTP/1.1 server on a loopback address for pages under test, on a thread of its own
// (it never needs the main loop). Routes:
//   /page/<name>       a page titled <name>
//   /set/<name>=<val>  sets that cookie (one day) and a localStorage item; titled "set"
//   /echo              a page titled "cookie:" and the Cookie header it was sent
// It remembers every path it was asked for.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tov::testing {

class LocalHttpServer {
 public:
  explicit LocalHttpServer(const std::string& host = "127.0.0.2") : m_host(host) {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel choose a free port, so several servers can run side by side; the
    // chosen number is read back below for url().
    address.sin_port = 0;
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_socket, 16) != 0) {
      throw std::runtime_error("cannot listen on " + host);
    }
    socklen_t length = sizeof address;
    ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
  }

  ~LocalHttpServer() {
    m_stop = true;
    // Joined before the socket closes, so the thread never polls a closed descriptor.
    m_thread.join();
    ::close(m_socket);
  }

  std::string url(const std::string& path) const {
    return "http://" + m_host + ":" + std::to_string(m_port) + path;
  }
  bool asked(const std::string& path) {
    std::lock_guard lock(m_mutex);
    // The match is exact, and a recorded path includes its query string.
    return std::find(m_paths.begin(), m_paths.end(), path) != m_paths.end();
  }

 private:
  void serve() {
    while (!m_stop) {
      pollfd watch{m_socket, POLLIN, 0};
      // The 50 ms limit brings an idle loop back to the stop flag; without it the destructor's
      // join could wait for a connection that never comes.
      if (::poll(&watch, 1, 50) <= 0) continue;
      int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      answer(client);
      ::close(client);
    }
  }

  static std::string header(const std::string& request, const std::string& name) {
    // The leading line break ties the name to the start of a header line, so "Cookie" is not found
    // inside "X-Cookie".
    const std::string key = "\r\n" + name + ": ";
    auto at = request.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    return request.substr(at, request.find("\r\n", at) - at);
  }

  void answer(int client) {
    std::string request;
    char buffer[4096];
    // One read may bring only part of the headers, so reading goes on to the blank line. A client
    // silent for 2 seconds is dropped unanswered and unrecorded.
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd watch{client, POLLIN, 0};
      if (::poll(&watch, 1, 2000) <= 0) return;
      ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    // "GET /page/a HTTP/1.1" gives a start of 4 and the path "/page/a".
    const auto path_start = request.find(' ') + 1;
    const std::string path = request.substr(path_start, request.find(' ', path_start) - path_start);
    {
      // Recorded before the answer is sent, so a client that has its page is already known to
      // asked().
      std::lock_guard lock(m_mutex);
      m_paths.push_back(path);
    }
    std::string extra;
    std::string title;
    std::string body;
    if (path.rfind("/page/", 0) == 0) {
      title = path.substr(6);
    } else if (path.rfind("/set/", 0) == 0) {
      extra = "Set-Cookie: " + path.substr(5) + "; Max-Age=86400; Path=/\r\n";
      title = "set";
      body = "<script>localStorage.setItem('visited', 'yes')</script>";
    } else if (path == "/echo") {
      title = "cookie:" + header(request, "Cookie");
    } else {
      title = "missing";
    }
    body = "<!doctype html><title>" + title + "</title><p>" + title + "</p>" + body;
    std::string response =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n" + extra +
        "Cache-Control: no-store\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    std::size_t sent = 0;
    while (sent < response.size()) {
      ssize_t n = ::write(client, response.data() + sent, response.size() - sent);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  std::string m_host;
  int m_socket = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<std::string> m_paths;
  std::thread m_thread;
};

}  // namespace tov::testing
