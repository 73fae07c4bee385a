#include "platform/desktop/deep_links.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace tov::platform {
namespace {

const std::vector<std::string> kSchemes{"tovrelin"};

TEST(DeepLinkArgs, OnlyTheFirstArgumentAndOnlyOwnSchemes) {
  struct Case {
    std::vector<std::string> argv;
    std::optional<std::string> link;
  } cases[] = {
      {{"tovrelin", "tovrelin://auth/callback?code=a%2Fb&state=x"},
       "tovrelin://auth/callback?code=a%2Fb&state=x"},
      {{"tovrelin", "TOVRELIN://auth/callback"}, "TOVRELIN://auth/callback"},
      {{"tovrelin", "tovrelin:newtab"}, "tovrelin:newtab"},
      {{"tovrelin", "https://example.org/"}, std::nullopt},
      {{"tovrelin", "--flag", "tovrelin://auth/callback"}, std::nullopt},
      {{"tovrelin", "relative/path"}, std::nullopt},
      {{"tovrelin"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deep_link_from_args(c.argv, kSchemes), c.link)
        << (c.argv.size() > 1 ? c.argv[1] : "(none)");
  }
}

TEST(DeepLinksService, SecondStartReplacesTheLinksAndTellsListeners) {
  DeepLinks links(kSchemes);
  links.take_start_arguments({"tovrelin", "tovrelin://first"});
  EXPECT_EQ(links.current(), std::vector<std::string>{"tovrelin://first"});
  std::vector<std::vector<std::string>> heard;
  int id = links.add_listener([&](const std::vector<std::string>& urls) { heard.push_back(urls); });

  EXPECT_FALSE(links.take_second_start({"tovrelin", "https://example.org"}));
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(links.current(), std::vector<std::string>{"tovrelin://first"});

  EXPECT_EQ(links.take_second_start({"tovrelin", "tovrelin://auth/callback?code=1"}),
            "tovrelin://auth/callback?code=1");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], std::vector<std::string>{"tovrelin://auth/callback?code=1"});
  EXPECT_EQ(links.current(), heard[0]);

  links.remove_listener(id);
  links.take_second_start({"tovrelin", "tovrelin://again"});
  EXPECT_EQ(heard.size(), 1u);
}

TEST(DesktopEntry, ExecArgumentIsQuotedAndEscaped) {
  EXPECT_EQ(desktop_exec_argument("/usr/bin/tovrelin"), "\"/usr/bin/tovrelin\"");
  EXPECT_EQ(desktop_exec_argument("/opt/my app/$HOME`x`\"q\"\\b 100%"),
            "\"/opt/my app/\\$HOME\\`x\\`\\\"q\\\"\\\\b 100%%\"");
}

TEST(DesktopEntry, TextReadsBackAsTheExecutableWithTheSchemes) {
  std::string path = "/opt/odd dir/tov\\relin";
  std::string text = desktop_entry_text("Tovrelin", path, {"tovrelin"}, "app.tovrelin.Test");
  GKeyFile* file = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_data(file, text.c_str(), text.size(), G_KEY_FILE_NONE, nullptr));
  char* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  char* mime = g_key_file_get_string(file, "Desktop Entry", "MimeType", nullptr);
  // The Exec value, unquoted as a launcher does, gives the path back.
  int argc = 0;
  char** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr));
  ASSERT_EQ(argc, 2);
  EXPECT_EQ(std::string(argv[0]), path);
  EXPECT_EQ(std::string(argv[1]), "%u");
  EXPECT_EQ(std::string(mime), "x-scheme-handler/tovrelin;");
  char* icon = g_key_file_get_string(file, "Desktop Entry", "Icon", nullptr);
  EXPECT_STREQ(icon, "app.tovrelin.Test");
  g_free(icon);
  g_strfreev(argv);
  g_free(exec);
  g_free(mime);
  g_key_file_free(file);
}

}  // namespace
}  // namespace tov::platform
