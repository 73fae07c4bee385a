// Which public suffix list finds sites: the newest of the list compiled into libpsl and the
// system's copy, so a shared host added to the list since the library was built is its own site;
// but never a newer list that does not read whole, which would make the pages of well-known
// shared hosts one site.

#include "base/site_rule.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tov {
namespace {

// The system's list as text, as the publicsuffix package installs it.
constexpr const char* kSystemList = "/usr/share/publicsuffix/public_suffix_list.dat";
// A newly listed shared host, at the end of the list as the newest entries are.
constexpr const char* kNewHost =
    "// ===BEGIN PRIVATE DOMAINS===\n"
    "tovrelin-shared.example\n"
    "// ===END PRIVATE DOMAINS===\n";

std::string system_list() {
  std::ifstream in(kSystemList);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SiteRuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_file = std::filesystem::temp_directory_path() /
             ("tovrelin-psl-" + std::to_string(::getpid()) + ".dat");
  }
  void TearDown() override {
    use_public_suffixes(psl_builtin());
    std::filesystem::remove(m_file);
  }
  // Writes the list, dated as of the given time (seconds since the epoch).
  void write_list(const std::string& text, time_t when) {
    std::ofstream(m_file, std::ios::binary | std::ios::trunc) << text;
    const struct utimbuf times { when, when };
    ASSERT_EQ(::utime(m_file.c_str(), &times), 0);
  }
  static time_t newer() { return psl_builtin_file_time() + 24 * 3600; }
  static std::string site_by(const psl_ctx_t* list, const char* host) {
    const char* domain = psl_registrable_domain(list, host);
    return domain ? domain : "";
  }

  std::filesystem::path m_file;
};

TEST_F(SiteRuleTest, ANewerListIsTakenOnlyWhenItReadsWhole) {
  const std::string whole = system_list();
  if (whole.find("github.io") == std::string::npos) GTEST_SKIP() << "no system list to build on";
  struct Case {
    const char* name;
    std::string text;
    bool taken;
  };
  const Case cases[] = {
      {"a valid newer list", whole + kNewHost, true},
      {"a list cut short", whole.substr(0, whole.size() / 2), false},
      {"a list cut before its last shared hosts", whole.substr(0, whole.find("github.io")), false},
      {"a file that is no list", "<html><body>Service unavailable</body></html>\n", false},
      {"an empty file", "", false},
      {"a list of one new host alone", kNewHost, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_list(c.text, newer());
    const psl_ctx_t* list = newest_public_suffixes(m_file);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(public_suffixes_read_whole(list));
    // Whichever list is used, the users of a well-known shared host are sites of their own.
    EXPECT_EQ(site_by(list, "alice.github.io"), "alice.github.io");
    EXPECT_EQ(site_by(list, "bob.github.io"), "bob.github.io");
    EXPECT_EQ(site_by(list, "news.bbc.co.uk"), "bbc.co.uk");
    EXPECT_EQ(site_by(list, "alice.tovrelin-shared.example"),
              c.taken ? "alice.tovrelin-shared.example" : "tovrelin-shared.example");
  }
}

// Many more rules than the real list, made as the test runs.
std::string extra_rules(int count, const char* under) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "r" + std::to_string(i) + "." + under + "\n";
  return text;
}

TEST_F(SiteRuleTest, AListFarLargerThanTheCompiledInOneIsNotRead) {
  const std::string whole = system_list();
  if (whole.find("github.io") == std::string::npos) GTEST_SKIP() << "no system list to build on";
  const SuffixListBounds bounds = public_suffix_bounds();
  // Real lists come well inside the bounds.
  EXPECT_GT(bounds.bytes, whole.size() * 4);
  EXPECT_GT(bounds.rules, static_cast<std::size_t>(psl_suffix_count(psl_builtin())) * 2);
  struct Case {
    const char* name;
    std::string text;
    bool taken;
  };
  const Case cases[] = {
      {"the real rules and a few thousand more", whole + extra_rules(3000, "ok.example") + kNewHost,
       true},
      {"the real rules and many times as many more",
       whole + extra_rules(static_cast<int>(bounds.rules) * 8, "example") + kNewHost, false},
      {"the real rules and short ones past the count, within the size",
       whole + extra_rules(static_cast<int>(bounds.rules), "e") + kNewHost, false},
      {"the real rules and a comment past the size",
       whole + "// " + std::string(bounds.bytes, 'x') + "\n" + kNewHost, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_list(c.text, newer());
    const psl_ctx_t* list = newest_public_suffixes(m_file);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list == psl_builtin(), !c.taken);
    EXPECT_EQ(site_by(list, "alice.tovrelin-shared.example"),
              c.taken ? "alice.tovrelin-shared.example" : "tovrelin-shared.example");
    EXPECT_EQ(site_by(list, "alice.github.io"), "alice.github.io");
    if (list != psl_builtin()) psl_free(const_cast<psl_ctx_t*>(list));
  }
}

TEST_F(SiteRuleTest, AnOlderListIsNotRead) {
  write_list(std::string(kNewHost), 946684800);  // 2000-01-01
  const psl_ctx_t* list = newest_public_suffixes(m_file);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(site_by(list, "alice.tovrelin-shared.example"), "tovrelin-shared.example");
  EXPECT_EQ(site_by(list, "news.bbc.co.uk"), "bbc.co.uk");
}

TEST_F(SiteRuleTest, SitesFollowTheListInUse) {
  const std::string whole = system_list();
  if (whole.find("github.io") == std::string::npos) GTEST_SKIP() << "no system list to build on";
  EXPECT_EQ(site_of_host("alice.tovrelin-shared.example"), "tovrelin-shared.example");
  write_list(whole + kNewHost, newer());
  use_public_suffixes(newest_public_suffixes(m_file));
  EXPECT_EQ(site_of_host("alice.tovrelin-shared.example"), "alice.tovrelin-shared.example");
  EXPECT_EQ(site_of_host("bob.tovrelin-shared.example"), "bob.tovrelin-shared.example");
  EXPECT_EQ(site_of_host("alice.github.io"), "alice.github.io");
  // Addresses and single labels are sites of their own.
  EXPECT_EQ(site_of_host("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(site_of_host("[::1]"), "[::1]");
  EXPECT_EQ(site_of_host("localhost"), "localhost");
}

}  // namespace
}  // namespace tov
