#include "base/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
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

struct Transfer {
  std::string body;
  std::uint64_t body_limit = 0;
  bool too_long = false;  // the body would have grown past its limit
  long status = 0;  // of the latest head received
  bool follow_coming = false;
  bool head_complete = false;  // the final answer's head has arrived
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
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
  std::string_view line(data, size * count);
  if (starts_with_ignoring_case(line, "http/")) {
    transfer->head_complete = false;
    transfer->follow_coming = false;
    const auto space = line.find(' ');
    transfer->status = space == std::string_view::npos ? 0 : std::atol(line.data() + space + 1);
  } else if (starts_with_ignoring_case(line, "location:")) {
    transfer->follow_coming = transfer->status >= 300 && transfer->status < 400;
  } else if (line == "\r\n" || line == "\n") {
    transfer->head_complete = transfer->status >= 200 && !transfer->follow_coming;
  }
  return size * count;
}

// Runs once a connection is made and before the request is sent on it.
int on_connected(void* user, char* peer, char*, int, int) {
  const auto* allow = static_cast<const std::function<bool(std::string_view)>*>(user);
  return (*allow)(peer ? std::string_view(peer) : std::string_view()) ? CURL_PREREQFUNC_OK
                                                                      : CURL_PREREQFUNC_ABORT;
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
  ok &= curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  ok &=
      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.limit.count())) == CURLE_OK;
  if (request.stall_limit.count() > 0) {
    const long seconds = std::max<long>(
        1, static_cast<long>((request.stall_limit.count() + 999) / 1000));
    ok &= curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                           static_cast<long>(request.stall_limit.count())) == CURLE_OK;
    ok &= curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK;
    ok &= curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds) == CURLE_OK;
  }
  ok &= curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, nullptr) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK;
  if (request.allow_peer) {
    ok &= curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, on_connected) == CURLE_OK;
    ok &= curl_easy_setopt(c, CURLOPT_PREREQDATA, &request.allow_peer) == CURLE_OK;
  }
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
    return Error{failure, curl_easy_strerror(done), transfer.head_complete ? transfer.status : 0};
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return Response{status, std::move(transfer.body)};
}

}  // namespace tov::http
