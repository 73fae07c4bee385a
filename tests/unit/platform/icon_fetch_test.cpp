#include "platform/site_icons/icon_fetch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_http_server.h"

namespace tov::platform {
namespace {

using testing::ScriptedAnswer;
using testing::ScriptedHttpServer;
using testing::ScriptedRequest;

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// The desktop's proxy settings as GLib gives them: one proxy for every address.
std::unique_ptr<GProxyResolver, Unref> proxy_resolver(const std::string& proxy) {
  return std::unique_ptr<GProxyResolver, Unref>(
      g_simple_proxy_resolver_new(proxy.c_str(), nullptr));
}

TEST(IconFetchTest, TheDesktopsProxyIsTheOneIconsGoThrough) {
  struct Case {
    const char* desktop;
    std::optional<std::string> curl;
  };
  const Case cases[] = {
      {"direct://", ""},
      {"http://proxy.example:3128", "http://proxy.example:3128"},
      {"socks://proxy.example:1080", "socks5h://proxy.example:1080"},
      {"socks5://proxy.example:1080", "socks5h://proxy.example:1080"},
      {"socks4a://proxy.example:1080", "socks4a://proxy.example:1080"},
      {"ftp://proxy.example:21", std::nullopt},
  };
  for (const auto& c : cases) {
    auto resolver = proxy_resolver(c.desktop);
    EXPECT_EQ(icon_proxy_for(resolver.get(), "https://site.example/favicon.ico"), c.curl)
        << c.desktop;
  }
}

TEST(IconFetchTest, AnIconIsAskedOfTheProxyAndThisMachineRuleHoldsForTheNamedAddress) {
  // The proxy runs on this machine, as many do: it is no page's server, and is asked.
  ScriptedHttpServer proxy([](const ScriptedRequest& request) {
    if (request.target == "http://icons.invalid/hop") {
      return ScriptedAnswer{302, "", {"Location: http://localhost/secret"}};
    }
    return ScriptedAnswer{200, "icon bytes"};
  });
  auto resolver = proxy_resolver(proxy.origin());

  const auto got = fetch_icon_bytes("http://icons.invalid/favicon.ico", "Agent/1", resolver.get());
  EXPECT_TRUE(got.answered);
  EXPECT_EQ(got.bytes, "icon bytes");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, "http://icons.invalid/favicon.ico");
  EXPECT_EQ(proxy.requests()[0].headers.at("user-agent"), "Agent/1");

  // This machine, named by the page or by a redirect, is never asked of the proxy.
  for (const char* named : {"http://127.0.0.1:9/favicon.ico", "http://[::1]/favicon.ico",
                            "http://localhost/favicon.ico"}) {
    EXPECT_FALSE(fetch_icon_bytes(named, "", resolver.get()).bytes.has_value()) << named;
  }
  EXPECT_EQ(proxy.requests().size(), 1u);
  EXPECT_FALSE(fetch_icon_bytes("http://icons.invalid/hop", "", resolver.get()).bytes);
  ASSERT_EQ(proxy.requests().size(), 2u);
  EXPECT_EQ(proxy.requests()[1].target, "http://icons.invalid/hop");
}

TEST(IconFetchTest, WithoutAProxyThisMachineIsNeverConnectedTo) {
  ScriptedHttpServer server([](const ScriptedRequest&) { return ScriptedAnswer{200, "icon"}; });
  auto resolver = proxy_resolver("direct://");
  // The server listens on 127.0.0.1, named by its address and by a name that leads there.
  const std::string port = server.origin().substr(server.origin().rfind(':'));
  for (const std::string named :
       {server.origin() + "/i.png", "http://localhost" + port + "/i.png"}) {
    EXPECT_FALSE(fetch_icon_bytes(named, "", resolver.get()).bytes.has_value()) << named;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(IconFetchTest, NamesThatLeadToThisMachineAreRefusedBeforeAProxyIsAsked) {
  EXPECT_FALSE(named_host_allowed("localhost"));
  EXPECT_FALSE(named_host_allowed("127.0.0.1"));
  EXPECT_FALSE(named_host_allowed("[::1]"));
  EXPECT_TRUE(named_host_allowed("icons.invalid"));  // the proxy's to resolve
  EXPECT_TRUE(named_host_allowed("192.0.2.1"));
}

}  // namespace
}  // namespace tov::platform
