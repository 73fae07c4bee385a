/*
 * Checks which saved login may be offered on which web page, first one address pair at a time and
 * then over a whole list. The table test turns each page address into a site with page_site and
 * grades a saved address against it with login_fit. The list test then runs page_logins over item
 * summaries, where the same grades decide both which items appear and in which order. Scheme, port
 * and registrable domain all take part, so two hosts that merely end in the same letters do not
 * match.
 */
#include "kofra/page/page_site.h"

#include <gtest/gtest.h>

namespace tov::kofra {
namespace {

TEST(PageSite, WhichSavedAddressMayFillWhichPage) {
  struct Case {
    std::string saved;
    std::string page;
    LoginFit fit;
  };
  // The saved address comes first and the page second, and swapping them can change the grade:
  // example.com saved and shown on mail.example.com is ParentHost, the reverse only SameSite. A
  // leading www, upper case and a trailing dot do not make another host.
  const std::vector<Case> cases = {
      {"https://example.com/login", "https://example.com/", LoginFit::SameHost},
      {"https://www.example.com", "https://EXAMPLE.com./x", LoginFit::SameHost},
      {"example.com", "https://example.com/", LoginFit::SameHost},  // no scheme: https
      {"https://example.com", "https://mail.example.com/", LoginFit::ParentHost},
      {"https://mail.example.com", "https://example.com/", LoginFit::SameSite},
      {"https://mail.example.com", "https://shop.example.com/", LoginFit::SameSite},
      {"https://badexample.com", "https://example.com/", LoginFit::None},
      // Never a login of a secure page into one that is not; the other way is an upgrade.
      {"https://example.com", "http://example.com/", LoginFit::None},
      {"example.com", "http://example.com/", LoginFit::None},
      {"http://example.com", "http://example.com/", LoginFit::SameHost},
      {"http://example.com", "https://example.com/", LoginFit::SameHost},
      // The port is part of the page's origin.
      {"https://example.com:8443", "https://example.com/", LoginFit::None},
      {"https://example.com", "https://example.com:8443/", LoginFit::None},
      {"https://example.com:8443/a", "https://example.com:8443/b", LoginFit::SameHost},
      {"https://example.com:443", "https://example.com/", LoginFit::SameHost},
      {"http://example.com:8080", "https://example.com/", LoginFit::None},
      // Hosts under a public suffix of the list, its private part included, are sites of their
      // own.
      {"https://alice.github.io", "https://bob.github.io/", LoginFit::None},
      {"https://github.io", "https://alice.github.io/", LoginFit::None},
      {"https://alice.github.io", "https://github.io/", LoginFit::None},
      {"https://alice.github.io/a", "https://alice.github.io/b", LoginFit::SameHost},
      {"https://alice.netlify.app", "https://mallory.netlify.app/", LoginFit::None},
      {"https://alice.pages.dev", "https://mallory.pages.dev/", LoginFit::None},
      {"https://shop.example.co.uk", "https://mail.example.co.uk/", LoginFit::SameSite},
      {"https://example.co.uk", "https://other.co.uk/", LoginFit::None},
      {"https://co.uk", "https://example.co.uk/", LoginFit::None},
      {"https://example.co.kr", "https://evil.co.kr/", LoginFit::None},
      // Hosts without a registrable domain are their own site.
      {"http://localhost:3000", "http://localhost:3000/", LoginFit::SameHost},
      {"http://192.168.1.1", "http://192.168.1.1/", LoginFit::SameHost},
      {"http://10.0.0.1", "http://192.168.0.1/", LoginFit::None},
      {"http://1.0.0.1", "http://2.0.0.1/", LoginFit::None},
      {"http://a.localhost", "http://b.localhost/", LoginFit::None},
      // Not a web page, or not a web address.
      {"ftp://example.com", "https://example.com/", LoginFit::None},
      {"", "https://example.com/", LoginFit::None},
  };
  for (const auto& c : cases) {
    const auto page = page_site(c.page);
    // The next line dereferences page, so an address that gives no site has to end the test here.
    ASSERT_TRUE(page) << c.page;
    EXPECT_EQ(login_fit(c.saved, *page), c.fit) << c.saved << " on " << c.page;
  }
  // These addresses have no web site to compare with, so page_site itself gives nothing, before a
  // saved login is looked at.
  for (const char* address : {"about:blank", "file:///etc/passwd", "data:text/html,x", ""}) {
    EXPECT_FALSE(page_site(address)) << address;
  }
}

ItemSummary summary(std::string id, std::string title, std::vector<std::string> urls) {
  ItemSummary out;
  out.id = std::move(id);
  out.title = std::move(title);
  out.urls = std::move(urls);
  return out;
}

std::vector<std::string> ids(const std::vector<ItemSummary>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.id);
  return out;
}

TEST(PageSite, APageGetsItsOwnHostsLoginsFirstAndNoOtherSites) {
  // The titles and the order here both differ from the expected result: "A sibling" comes first by
  // title and by position, yet has to end up last because its fit is the weakest.
  const std::vector<ItemSummary> vault = {
      summary("sibling", "A sibling", {"https://shop.example.com"}),
      summary("parent", "B parent", {"https://example.com"}),
      summary("own", "Z own", {"https://mail.example.com/in"}),
      summary("both", "C both", {"https://elsewhere.test", "https://mail.example.com"}),
      summary("plain", "D plain", {"http://mail.example.com"}),
      summary("other", "E other", {"https://example.org"}),
  };
  // Fit is compared first and the title only within one fit. The three logins of the page's own
  // host come as C, D, Z, then the parent host, then the sibling. The item "both" counts by its
  // second address, although its first belongs to another site.
  EXPECT_EQ(ids(page_logins(vault, "https://mail.example.com/login")),
            (std::vector<std::string>{"both", "plain", "own", "parent", "sibling"}));
  // On a plain http page the logins saved for https drop out, own host or not, which leaves the
  // one saved with http.
  EXPECT_EQ(ids(page_logins(vault, "http://mail.example.com/login")),
            (std::vector<std::string>{"plain"}));
  EXPECT_TRUE(page_logins(vault, "about:blank").empty());
}

}  // namespace
}  // namespace tov::kofra
