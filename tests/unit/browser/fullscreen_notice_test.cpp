// The site the full-screen notice names: the address field's own form of a host.

#include "browser/page_tools/fullscreen_notice.h"

#include <gtest/gtest.h>

#include <string>

namespace tov::browser {
namespace {

struct SiteCase {
  const char* address;
  const char* site;
};

TEST(FullscreenNoticeSite, NamesTheSiteAsTheAddressFieldDoes) {
  const SiteCase cases[] = {
        SiteCase{"https://www.example.com/watch?v=1", "example.com"},
        SiteCase{"https://WWW.Example.COM/", "example.com"},
        SiteCase{"https://video.example.com/", "video.example.com"},
        SiteCase{"https://mail.www.example.com/", "mail.www.example.com"},
        SiteCase{"https://www2.example.com/", "www2.example.com"},
        // A port that is not the scheme's own is part of the site; the scheme's own is not.
        SiteCase{"http://127.0.0.1:8080/player", "127.0.0.1:8080"},
        SiteCase{"https://example.com:443/", "example.com"},
        SiteCase{"http://[::1]:8000/", "[::1]:8000"},
        // What stands before the host is never shown as if it were the site.
        SiteCase{"https://bank.example.com@evil.example/", "evil.example"},
        SiteCase{"https://user:secret@evil.example/", "evil.example"},
        // Nothing to name.
        SiteCase{"file:///home/user/film.html", ""}, SiteCase{"data:text/html,hi", ""},
        SiteCase{"about:blank", ""}, SiteCase{"", ""}, SiteCase{"not an address", ""},
  };
  for (const SiteCase& c : cases) EXPECT_EQ(fullscreen_notice_site(c.address), c.site) << c.address;
}

}  // namespace
}  // namespace tov::browser
