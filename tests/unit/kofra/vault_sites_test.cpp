// The vault's sites are the browser's one site rule: a newer list in use makes a newly listed
// shared host's users sites of their own in the vault as well.

#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kofra/index/host_rules.h"
#include "kofra/page/page_site.h"

namespace tov::kofra {
namespace {

TEST(VaultSitesTest, TheVaultsSitesFollowTheListInUse) {
  std::ifstream in("/usr/share/publicsuffix/public_suffix_list.dat");
  std::ostringstream whole;
  whole << in.rdbuf();
  if (whole.str().find("github.io") == std::string::npos) GTEST_SKIP() << "no system list";
  const auto file = std::filesystem::temp_directory_path() /
                    ("tovrelin-vault-psl-" + std::to_string(::getpid()) + ".dat");
  std::ofstream(file) << whole.str()
                      << "// ===BEGIN PRIVATE DOMAINS===\ntovrelin-shared.example\n"
                         "// ===END PRIVATE DOMAINS===\n";
  const time_t newer = psl_builtin_file_time() + 24 * 3600;
  const struct utimbuf times { newer, newer };
  ASSERT_EQ(::utime(file.c_str(), &times), 0);
  EXPECT_EQ(registrable_domain("https://www.alice.tovrelin-shared.example/login"),
            "tovrelin-shared.example");
  use_public_suffixes(newest_public_suffixes(file));
  EXPECT_EQ(registrable_domain("https://www.alice.tovrelin-shared.example/login"),
            "alice.tovrelin-shared.example");
  const auto page = page_site("https://bob.tovrelin-shared.example/");
  ASSERT_TRUE(page);
  EXPECT_EQ(login_fit("https://alice.tovrelin-shared.example/", *page), LoginFit::None);
  use_public_suffixes(psl_builtin());
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace tov::kofra
