/*
 * Runs http::send against servers on this machine and checks what a Request can set: body limit,
 * stall limit, approval of the peer, proxy and redirects. send() gives back either a Response or
 * an Error, so the tests assert which one it holds before they open it. The Error's failure tells
 * how far the request came: NoAnswer when no head arrived, Body when the head came but the body
 * did not end well. ScriptedHttpServer answers through the test's own function, while BareListener
 * only lets connections queue up.
 */
#include "base/http_client.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "support/scripted_http_server.h"

namespace tov::http {
namespace {

using testing::ScriptedAnswer;
using testing::ScriptedHttpServer;
using testing::ScriptedRequest;

Request get(const ScriptedHttpServer& server, std::uint64_t body_limit) {
  Request request;
  request.url = server.origin() + "/answer";
  // Keeps a request that goes wrong from holding up the test run for good.
  request.limit = std::chrono::seconds(20);
  request.body_limit = body_limit;
  return request;
}

TEST(HttpBodyLimit, ABodyUpToItsLimitIsReadWholeAndALongerOneIsRefused) {
  std::string body(100'000, 'x');
  ScriptedHttpServer server([&](const ScriptedRequest&) { return ScriptedAnswer{200, body}; });
  // The limit is inclusive: a body of 100000 bytes passes a limit of 100000.
  auto whole = send(get(server, body.size()));
  ASSERT_TRUE(std::holds_alternative<Response>(whole));
  EXPECT_EQ(std::get<Response>(whole).body, body);

  // One byte less, 99999, refuses the same body. The error still carries status 200, since the
  // head had been read by then.
  auto refused = send(get(server, body.size() - 1));
  ASSERT_TRUE(std::holds_alternative<Error>(refused));
  const auto& error = std::get<Error>(refused);
  EXPECT_EQ(error.failure, Failure::Body);
  EXPECT_EQ(error.status, 200);
  EXPECT_EQ(error.cause, "the answer is longer than 99999 bytes");
}

TEST(HttpPeer, ARefusedServerIsNeverAskedAndAnAllowedOneIs) {
  int asked = 0;
  ScriptedHttpServer server([&](const ScriptedRequest&) {
    ++asked;
    return ScriptedAnswer{200, "icon"};
  });
  Request request = get(server, 100);
  std::vector<std::string> peers;
  // The hook is asked with the address in numbers, not the host name, and its answer decides
  // whether the request goes on.
  request.allow_peer = [&](std::string_view peer) {
    peers.emplace_back(peer);
    return false;
  };
  auto refused = send(request);
  ASSERT_TRUE(std::holds_alternative<Error>(refused));
  EXPECT_EQ(std::get<Error>(refused).failure, Failure::NoAnswer);
  // The server's function never ran, so the refusal came before any request was sent.
  EXPECT_EQ(asked, 0);
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers[0].rfind("127.", 0), 0u) << peers[0];

  request.allow_peer = [](std::string_view) { return true; };
  auto allowed = send(request);
  ASSERT_TRUE(std::holds_alternative<Response>(allowed));
  EXPECT_EQ(std::get<Response>(allowed).body, "icon");
  EXPECT_EQ(asked, 1);
}

// A listener that answers nothing: whether anybody connected to it is in its queue.
struct BareListener {
  int fd = -1;
  int port = 0;
  BareListener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which makes the system pick a free one; getsockname reads it back
    // below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~BareListener() { ::close(fd); }
  // The system completes a connection to a listening socket even if nobody accepts it, and poll
  // then reports the socket as readable. The zero timeout makes this a single look without
  // waiting.
  bool connected_to() const {
    pollfd watch{fd, POLLIN, 0};
    return ::poll(&watch, 1, 0) > 0;
  }
};

TEST(HttpPeer, ARefusedAddressIsNeverConnectedTo) {
  BareListener listener;
  Request request;
  // A name rather than an address, since localhost may stand for several, such as ::1 and
  // 127.0.0.1. That is why the test asks for at least one peer and not for exactly one.
  request.url = "http://localhost:" + std::to_string(listener.port) + "/favicon.ico";
  request.limit = std::chrono::seconds(20);
  std::vector<std::string> peers;
  request.allow_peer = [&](std::string_view peer) {
    peers.emplace_back(peer);
    return false;
  };
  auto refused = send(request);
  ASSERT_TRUE(std::holds_alternative<Error>(refused));
  EXPECT_EQ(std::get<Error>(refused).failure, Failure::NoAnswer);
  // Every address of the name was asked about, and none was connected to.
  ASSERT_FALSE(peers.empty());
  EXPECT_FALSE(listener.connected_to());
}

TEST(HttpProxy, ARequestGoesThroughItsProxyAndARedirectIsLeftToTheCaller) {
  // A client sends a proxy the full address as the request target, not just the path, so the
  // comparison is with the whole URL. Names under .invalid are reserved and never resolve, so an
  // answer can only have come through the proxy.
  ScriptedHttpServer proxy([](const ScriptedRequest& request) {
    if (request.target == "http://site.invalid/old") {
      return ScriptedAnswer{301, "", {"Location: /new"}};
    }
    return ScriptedAnswer{200, "through the proxy"};
  });
  Request request;
  request.url = "http://site.invalid/old";
  request.proxy = proxy.origin();
  request.follow_redirects = false;
  auto moved = send(request);
  ASSERT_TRUE(std::holds_alternative<Response>(moved));
  EXPECT_EQ(std::get<Response>(moved).status, 301);
  EXPECT_EQ(std::get<Response>(moved).redirect_to, "http://site.invalid/new");
  ASSERT_EQ(proxy.requests().size(), 1u);

  // The proxy setting stays in the reused request, so the second step goes the same way as the
  // first.
  request.url = std::get<Response>(moved).redirect_to;
  auto answered = send(request);
  ASSERT_TRUE(std::holds_alternative<Response>(answered));
  EXPECT_EQ(std::get<Response>(answered).body, "through the proxy");
  ASSERT_EQ(proxy.requests().size(), 2u);
  EXPECT_EQ(proxy.requests()[1].target, "http://site.invalid/new");
}

TEST(HttpBodyLimit, AnEndlessBodyIsCutOffAtItsLimitNotAtTheTimeLimit) {
  // The head and the first bytes arrive, then the body never ends: only the bound can end the
  // read before the time limit does.
  ScriptedHttpServer server([](const ScriptedRequest&) {
    // These 65536 bytes are already past the limit of 1024, so the read can be refused without
    // waiting for more.
    ScriptedAnswer answer{200, std::string(64 * 1024, 'y')};
    answer.stall_body = true;
    return answer;
  });
  auto refused = send(get(server, 1024));
  ASSERT_TRUE(std::holds_alternative<Error>(refused));
  EXPECT_EQ(std::get<Error>(refused).failure, Failure::Body);
  EXPECT_EQ(std::get<Error>(refused).cause, "the answer is longer than 1024 bytes");
}

TEST(HttpBodyLimit, EveryRequestIsBoundedUnlessItsReaderAsksForMore) {
  EXPECT_EQ(Request{}.body_limit, kDefaultBodyLimit);
  ScriptedHttpServer server([](const ScriptedRequest&) {
    // One byte more than the default allows, asked for by a request that sets no body limit of its
    // own.
    return ScriptedAnswer{200, std::string(kDefaultBodyLimit + 1, 'z')};
  });
  Request request;
  request.url = server.origin() + "/big";
  auto refused = send(request);
  ASSERT_TRUE(std::holds_alternative<Error>(refused));
  EXPECT_EQ(std::get<Error>(refused).failure, Failure::Body);
}

TEST(HttpStallLimit, AServerThatStopsSendingEndsARequestWithoutATimeLimit) {
  struct Case {
    const char* name;
    bool delay_head;
    bool stall_body;
    Failure failure;
  } cases[] = {
      {"no head", true, false, Failure::NoAnswer},
      {"a body that stops", false, true, Failure::Body},
  };
  for (const auto& c : cases) {
    // Declared before the server, so that a request still held when the test gives up is let go
    // (the server closes) before its result is waited for.
    std::future<Outcome> pending;
    ScriptedHttpServer server([&](const ScriptedRequest&) {
      ScriptedAnswer answer{200, "part of it"};
      answer.delay_head = c.delay_head;
      answer.stall_body = c.stall_body;
      return answer;
    });
    Request request;
    request.url = server.origin() + "/release";
    // Zero stands for no time limit, which leaves the stall limit of one second as the only thing
    // that can end the request.
    request.limit = std::chrono::milliseconds(0);
    request.stall_limit = std::chrono::seconds(1);
    // The request is copied into the task, so the other thread does not depend on this loop's
    // variable.
    pending = std::async(std::launch::async, [request] { return send(request); });
    // Not a measure of speed: without the stall limit the request would never end.
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(60)), std::future_status::ready) << c.name;
    auto outcome = pending.get();
    ASSERT_TRUE(std::holds_alternative<Error>(outcome)) << c.name;
    // The same silence is reported by where it fell: before the head as NoAnswer, after it as
    // Body.
    EXPECT_EQ(std::get<Error>(outcome).failure, c.failure) << c.name;
  }
}

}  // namespace
}  // namespace tov::http
