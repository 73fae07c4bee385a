#include "base/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/build_config.h"

namespace tov::http {
namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

struct Transfer {
  // The stall rule: the transfer ends once nothing has arrived for this long (zero: never).
  std::chrono::milliseconds stall_limit{0};
  Clock::time_point last_arrival = Clock::now();
  bool stalled = false;
  std::string body;
  std::uint64_t body_limit = 0;
  bool too_long = false;  // the body would have grown past its limit
  long status = 0;        // of the latest head received
  bool follow_coming = false;
  bool head_complete = false;  // the final answer's head has arrived
  bool follows = true;         // redirects are followed: a redirect's head is not the final one
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  transfer->last_arrival = Clock::now();
  // Taking fewer bytes than given makes curl end the transfer at once.
  if (n > transfer->body_limit - transfer->body.size()) {
    transfer->too_long = true;
    return 0;
  }
  transfer->body.append(data, n);
  return n;
}

bool starts_with_ignoring_case(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != prefix[i]) return false;
  }
  return true;
}

// Tells a final answer's head from an interim or redirecting one.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->last_arrival = Clock::now();
  std::string_view line(data, size * count);
  if (starts_with_ignoring_case(line, "http/")) {
    transfer->head_complete = false;
    transfer->follow_coming = false;
    const auto space = line.find(' ');
    transfer->status = space == std::string_view::npos ? 0 : std::atol(line.data() + space + 1);
  } else if (starts_with_ignoring_case(line, "location:")) {
    transfer->follow_coming =
        transfer->follows && transfer->status >= 300 && transfer->status < 400;
  } else if (line == "\r\n" || line == "\n") {
    transfer->head_complete = transfer->status >= 200 && !transfer->follow_coming;
  }
  return size * count;
}

// Runs for every address curl is about to connect to, before the connection: a refused address
// is never connected to (curl goes on to the name's next address, if any).
curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  const auto* allow = static_cast<const std::function<bool(std::string_view)>*>(user);
  char numeric[INET6_ADDRSTRLEN] = {};
  const void* bytes = nullptr;
  if (address->family == AF_INET) {
    bytes = &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr;
  } else if (address->family == AF_INET6) {
    bytes = &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr;
  }
  if (!bytes || !inet_ntop(address->family, bytes, numeric, sizeof numeric) || !(*allow)(numeric)) {
    return CURL_SOCKET_BAD;
  }
  const int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  return fd < 0 ? CURL_SOCKET_BAD : fd;
}

// Called by curl about once a second, and whenever data moves. A transfer that still receives
// bytes goes on however slowly they come; one that receives nothing for the stall limit ends.
// (curl's own low-speed rule judges an average speed instead, and cuts a slow but moving file.)
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  if (Clock::now() - transfer->last_arrival < transfer->stall_limit) return 0;
  transfer->stalled = true;
  return 1;  // ends the transfer with CURLE_ABORTED_BY_CALLBACK
}

std::string stall_text(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  const std::string span =
      ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return "the server sent nothing for " + span;
}

struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::chrono::milliseconds default_limit() {
  if (config::test_build()) {
    if (const char* v = std::getenv("TOVRELIN_HTTP_LIMIT_MS"); v && *v) {
      const long ms = std::atol(v);
      if (ms > 0) return std::chrono::milliseconds(ms);
    }
  }
  return std::chrono::milliseconds(20000);
}

Client::Client() {
  global_init();
  m_handle = curl_easy_init();
}

Client::~Client() {
  if (m_handle) curl_easy_cleanup(static_cast<CURL*>(m_handle));
}

Outcome send(const Request& request) {
  return Client().send(request);
}

Outcome Client::send(const Request& request) {
  if (!m_handle) return Error{Failure::Setup, "could not create an HTTP client"};
  CURL* c = static_cast<CURL*>(m_handle);
  // Options of an earlier request do not carry over; its connections do.
  curl_easy_reset(c);
  Transfer transfer;
  transfer.body_limit = request.body_limit;
  transfer.follows = request.follow_redirects;
  std::unique_ptr<curl_slist, SlistFree> headers;
  for (const auto& header : request.headers) {
    curl_slist* grown = curl_slist_append(headers.get(), header.c_str());
    if (!grown) return Error{Failure::Setup, "could not prepare the request headers"};
    (void)headers.release();
    headers.reset(grown);
  }
  bool ok = curl_easy_setopt(c, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L) == CURLE_OK;
  ok &=
      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.limit.count())) == CURLE_OK;
  if (request.stall_limit.count() > 0) {
    transfer.stall_limit = request.stall_limit;
    transfer.last_arrival = Clock::now();
    ok &= curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                           static_cast<long>(request.stall_limit.count())) == CURLE_OK;
    ok &= curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK;
    ok &= curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
    ok &= curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  }
  ok &= curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, nullptr) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK;
  if (request.allow_peer) {
    ok &= curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, on_open_socket) == CURLE_OK;
    ok &= curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &request.allow_peer) == CURLE_OK;
  }
  if (request.proxy) ok &= curl_easy_setopt(c, CURLOPT_PROXY, request.proxy->c_str()) == CURLE_OK;
  if (headers) ok &= curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
  if (request.body) {
    ok &= curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                           static_cast<curl_off_t>(request.body->size())) == CURLE_OK;
    ok &= curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data()) == CURLE_OK;
  }
  if (request.user_agent) {
    ok &= curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent->c_str()) == CURLE_OK;
  }
  // A test build may be told to trust the loopback stand-ins' own test authority.
  if (config::test_build()) {
    if (const char* ca = std::getenv("TOVRELIN_CA_FILE"); ca && *ca) {
      ok &= curl_easy_setopt(c, CURLOPT_CAINFO, ca) == CURLE_OK;
    }
  }
  if (!ok) return Error{Failure::Setup, "could not configure the HTTP client"};

  const CURLcode done = curl_easy_perform(c);
  if (transfer.too_long) {
    transfer.body.clear();
    transfer.body.shrink_to_fit();
    return Error{Failure::Body,
                 "the answer is longer than " + std::to_string(request.body_limit) + " bytes",
                 transfer.status};
  }
  if (done != CURLE_OK) {
    const Failure failure = transfer.head_complete ? Failure::Body : Failure::NoAnswer;
    const std::string cause = done == CURLE_ABORTED_BY_CALLBACK && transfer.stalled
                                  ? stall_text(request.stall_limit)
                                  : curl_easy_strerror(done);
    return Error{failure, cause, transfer.head_complete ? transfer.status : 0};
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  Response response{status, std::move(transfer.body), {}};
  const char* redirect = nullptr;
  if (!request.follow_redirects &&
      curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) {
    response.redirect_to = redirect;
  }
  return response;
}

}  // namespace tov::http
