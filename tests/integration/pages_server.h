#pragma once

// A libsoup server for the page tests on a loopback address other than the ones pages may not
// load from, on a thread and main context of its own (it never needs the test's loop). Routes:
//   /page/<name>      a page titled <name>
//   /file/<name>      an attachment named <name>: kFileBody, whole
//   /held/<name>      a page titled <name> (or the HTML given to `set_page` for that path),
//                     held until the test calls `release_held`; later requests are answered at
//                     once
//   /slow/<name>      an attachment named <name> whose first chunk comes at once and whose end
//                     never does: it runs until the client goes away
//   /open/<name>      the HTML given to `set_page` for that path at once, and the rest of the
//                     page never: its load runs as long as the server
//   /nocontent/<name> an answer with no content (204): a navigation to it leaves the page
//   any path given to `set_page`: that HTML
//   any path given to `set_redirect`: a redirect to the address given
// It counts the requests of every path and notes when a slow transfer's client went away.

#include <libsoup/soup.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tov::testing {

inline const std::string kFileBody = [] {
  std::string body;
  for (int i = 0; i < 2000; ++i) body += "line " + std::to_string(i) + "\n";
  return body;
}();

class PagesServer {
 public:
  explicit PagesServer(std::string host = "127.0.0.2") : m_host(std::move(host)) {
    m_thread = std::thread([this] { serve(); });
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [&] { return m_port != 0 || !m_failure.empty(); });
    if (!m_failure.empty()) {
      lock.unlock();
      m_thread.join();
      throw std::runtime_error(m_failure);
    }
  }

  ~PagesServer() {
    g_main_context_invoke(
        m_context,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        m_loop);
    m_thread.join();
  }

  std::string url(const std::string& path) const {
    return "http://" + m_host + ":" + std::to_string(m_port) + path;
  }
  int requests(const std::string& path) {
    std::lock_guard lock(m_mutex);
    return m_requests[path];
  }
  int slow_transfers_ended() const { return m_slow_ended; }
  // Serves the HTML under the path from now on.
  void set_page(const std::string& path, std::string html) {
    std::lock_guard lock(m_mutex);
    m_pages[path] = {"text/html; charset=utf-8", std::move(html)};
  }
  // Serves the bytes under the path, with that content type, from now on.
  void set_file(const std::string& path, std::string type, std::string body) {
    std::lock_guard lock(m_mutex);
    m_pages[path] = {std::move(type), std::move(body)};
  }
  // Holds the pages under /held/ again from now on.
  void hold_again() {
    g_main_context_invoke(
        m_context,
        [](gpointer self) -> gboolean {
          static_cast<PagesServer*>(self)->m_released = false;
          return G_SOURCE_REMOVE;
        },
        this);
  }
  // Answers the path with a redirect (302) to `to` from now on.
  void set_redirect(const std::string& path, std::string to) {
    std::lock_guard lock(m_mutex);
    m_redirects[path] = std::move(to);
  }
  // Sends the held pages and stops holding.
  void release_held() {
    g_main_context_invoke(
        m_context,
        [](gpointer self) -> gboolean {
          static_cast<PagesServer*>(self)->send_held();
          return G_SOURCE_REMOVE;
        },
        this);
  }

 private:
  void serve() {
    m_context = g_main_context_new();
    g_main_context_push_thread_default(m_context);
    m_loop = g_main_loop_new(m_context, FALSE);
    SoupServer* server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server, nullptr, &PagesServer::on_request, this, nullptr);
    GInetAddress* inet = g_inet_address_new_from_string(m_host.c_str());
    GSocketAddress* address = g_inet_socket_address_new(inet, 0);
    GError* error = nullptr;
    const bool listening =
        soup_server_listen(server, address, static_cast<SoupServerListenOptions>(0), &error);
    g_object_unref(address);
    g_object_unref(inet);
    {
      std::lock_guard lock(m_mutex);
      if (!listening) {
        m_failure =
            std::string("cannot listen on ") + m_host + ": " + (error ? error->message : "unknown");
      } else {
        GSList* uris = soup_server_get_uris(server);
        m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
      }
    }
    if (error) g_error_free(error);
    m_ready.notify_all();
    if (listening) g_main_loop_run(m_loop);
    for (auto& held : m_held) g_object_unref(held.first);
    for (auto* open : m_open) g_object_unref(open);
    soup_server_disconnect(server);
    g_object_unref(server);
    g_main_loop_unref(m_loop);
    g_main_context_pop_thread_default(m_context);
    g_main_context_unref(m_context);
  }

  static void on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                         gpointer self_data) {
    auto* self = static_cast<PagesServer*>(self_data);
    const std::string route = path;
    {
      std::lock_guard lock(self->m_mutex);
      ++self->m_requests[route];
    }
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    std::optional<std::pair<std::string, std::string>> set;
    std::optional<std::string> redirect;
    {
      std::lock_guard lock(self->m_mutex);
      if (auto it = self->m_pages.find(route); it != self->m_pages.end()) set = it->second;
      if (auto it = self->m_redirects.find(route); it != self->m_redirects.end())
        redirect = it->second;
    }
    if (redirect) {
      soup_server_message_set_redirect(message, 302, redirect->c_str());
    } else if (route.rfind("/open/", 0) == 0 && set) {
      // The page's first part at once, and the rest never: its load goes on as long as the test.
      soup_server_message_set_status(message, 200, nullptr);
      soup_message_headers_set_content_type(headers, set->first.c_str(), nullptr);
      soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
      soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY,
                               set->second.data(), set->second.size());
      self->m_open.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
    } else if (route.rfind("/nocontent/", 0) == 0) {
      soup_server_message_set_status(message, 204, nullptr);
    } else if (route.rfind("/held/", 0) == 0 && !self->m_released) {
      soup_server_message_pause(message);
      self->m_held.emplace_back(SOUP_SERVER_MESSAGE(g_object_ref(message)), route);
    } else if (set) {
      soup_server_message_set_status(message, 200, nullptr);
      soup_server_message_set_response(message, set->first.c_str(), SOUP_MEMORY_COPY,
                                       set->second.data(), set->second.size());
    } else if (route.rfind("/page/", 0) == 0 || route.rfind("/held/", 0) == 0) {
      page(message, route.substr(6));
    } else if (route.rfind("/file/", 0) == 0) {
      attachment(message, route.substr(6));
      soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY,
                                       kFileBody.data(), kFileBody.size());
    } else if (route.rfind("/slow/", 0) == 0) {
      attachment(message, route.substr(6));
      soup_message_headers_set_content_type(headers, "application/octet-stream", nullptr);
      soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
      append_chunk(message);
      // More keeps coming, so a client that went away is noticed at the next write.
      auto* feed = new SlowFeed{self, message, g_timeout_source_new(100)};
      g_source_set_callback(feed->timer, &PagesServer::feed_slow, feed, nullptr);
      g_source_attach(feed->timer, self->m_context);
      g_signal_connect_data(
          message, "finished", G_CALLBACK(&PagesServer::on_slow_finished), feed,
          [](gpointer data, GClosure*) { delete static_cast<SlowFeed*>(data); },
          static_cast<GConnectFlags>(0));
    } else {
      soup_server_message_set_status(message, 404, nullptr);
    }
  }

  static void page(SoupServerMessage* message, const std::string& name) {
    const std::string body = "<!doctype html><title>" + name + "</title><p>" + name + "</p>";
    soup_server_message_set_status(message, 200, nullptr);
    soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY,
                                     body.data(), body.size());
  }

  // On the server's thread.
  void send_held() {
    m_released = true;
    for (auto& [message, route] : m_held) {
      std::optional<std::pair<std::string, std::string>> set;
      {
        std::lock_guard lock(m_mutex);
        if (auto it = m_pages.find(route); it != m_pages.end()) set = it->second;
      }
      if (set) {
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_set_response(message, set->first.c_str(), SOUP_MEMORY_COPY,
                                         set->second.data(), set->second.size());
      } else {
        page(message, route.substr(6));
      }
      soup_server_message_unpause(message);
      g_object_unref(message);
    }
    m_held.clear();
  }

  struct SlowFeed {
    PagesServer* self;
    SoupServerMessage* message;
    GSource* timer;
  };

  static void append_chunk(SoupServerMessage* message) {
    const std::string chunk(16 * 1024, 'x');
    soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY,
                             chunk.data(), chunk.size());
    soup_server_message_unpause(message);
  }

  static gboolean feed_slow(gpointer data) {
    append_chunk(static_cast<SlowFeed*>(data)->message);
    return G_SOURCE_CONTINUE;
  }

  static void on_slow_finished(SoupServerMessage*, gpointer data) {
    auto* feed = static_cast<SlowFeed*>(data);
    if (feed->timer) {
      g_source_destroy(feed->timer);
      g_source_unref(feed->timer);
      feed->timer = nullptr;
    }
    ++feed->self->m_slow_ended;
  }

  static void attachment(SoupServerMessage* message, const std::string& name) {
    soup_server_message_set_status(message, 200, nullptr);
    const std::string disposition = "attachment; filename=\"" + name + "\"";
    soup_message_headers_replace(soup_server_message_get_response_headers(message),
                                 "Content-Disposition", disposition.c_str());
  }

  std::string m_host;
  std::thread m_thread;
  GMainContext* m_context = nullptr;
  GMainLoop* m_loop = nullptr;
  std::mutex m_mutex;
  std::condition_variable m_ready;
  int m_port = 0;
  std::string m_failure;
  std::map<std::string, int> m_requests;
  std::map<std::string, std::pair<std::string, std::string>> m_pages;  // type, body
  std::map<std::string, std::string> m_redirects;
  std::atomic<int> m_slow_ended{0};
  // Paused requests of held pages; only the server's thread touches them.
  std::vector<std::pair<SoupServerMessage*, std::string>> m_held;
  // Pages under /open/ whose rest never comes; only the server's thread touches them.
  std::vector<SoupServerMessage*> m_open;
  bool m_released = false;
};

}  // namespace tov::testing
