// Which public suffix list finds sites: the newest of the list compiled into libpsl and the
// system's copy, so a shared host added to the list since the library was built is its own site.

#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kofra/index/host_rules.h"

namespace tov::kofra {
namespace {

// A list that makes `tovrelin-shared.example` a public suffix, as a newly listed shared host.
constexpr const char* kNewerList =
    "// ===BEGIN ICANN DOMAINS===\n"
    "example\n"
    "// ===END ICANN DOMAINS===\n"
    "// ===BEGIN PRIVATE DOMAINS===\n"
    "tovrelin-shared.example\n"
    "// ===END PRIVATE DOMAINS===\n";

class PublicSuffixesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_file = std::filesystem::temp_directory_path() /
             ("tovrelin-psl-" + std::to_string(::getpid()) + ".dat");
    std::ofstream(m_file) << kNewerList;
  }
  void TearDown() override {
    use_public_suffixes(psl_builtin());
    std::filesystem::remove(m_file);
  }
  // Dates the file as of the given time (seconds since the epoch).
  void date_file(time_t when) {
    const struct utimbuf times { when, when };
    ASSERT_EQ(::utime(m_file.c_str(), &times), 0);
  }
  static std::string site_by(const psl_ctx_t* list, const char* host) {
    const char* domain = psl_registrable_domain(list, host);
    return domain ? domain : "";
  }

  std::filesystem::path m_file;
};

TEST_F(PublicSuffixesTest, AListNewerThanTheLibrarysIsTheOneRead) {
  date_file(psl_builtin_file_time() + 24 * 3600);
  const psl_ctx_t* list = newest_public_suffixes(m_file);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(site_by(list, "alice.tovrelin-shared.example"), "alice.tovrelin-shared.example");
}

TEST_F(PublicSuffixesTest, AnOlderListIsNotRead) {
  date_file(946684800);  // 2000-01-01
  const psl_ctx_t* list = newest_public_suffixes(m_file);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(site_by(list, "alice.tovrelin-shared.example"), "tovrelin-shared.example");
  EXPECT_EQ(site_by(list, "news.bbc.co.uk"), "bbc.co.uk");
}

TEST_F(PublicSuffixesTest, SitesFollowTheListInUse) {
  EXPECT_EQ(site_of_host("alice.tovrelin-shared.example"), "tovrelin-shared.example");
  date_file(psl_builtin_file_time() + 24 * 3600);
  use_public_suffixes(newest_public_suffixes(m_file));
  EXPECT_EQ(site_of_host("alice.tovrelin-shared.example"), "alice.tovrelin-shared.example");
  EXPECT_EQ(site_of_host("bob.tovrelin-shared.example"), "bob.tovrelin-shared.example");
  EXPECT_EQ(registrable_domain("https://www.alice.tovrelin-shared.example/login"),
            "alice.tovrelin-shared.example");
}

}  // namespace
}  // namespace tov::kofra
