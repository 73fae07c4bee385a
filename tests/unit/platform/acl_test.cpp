#include "platform/ground/acl.h"

#include <gtest/gtest.h>

#include "platform/ground/context.h"

namespace tov::platform {
namespace {

TEST(AclTest, LabelGlobs) {
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  } cases[] = {
      {"main", "main", true},      {"main", "Main", false},      {"main", "main2", false},
      {"window-*", "window-", true}, {"window-*", "window-12", true}, {"window-*", "window", false},
      {"window-*", "xwindow-1", false}, {"setup", "setup ", false}, {"*", "", true},
      {"a*b*c", "aXbYc", true},    {"a*b*c", "aXbY", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(label_glob_match(c.pattern, c.label), c.match) << c.pattern << " / " << c.label;
}

TEST(AclTest, AdmitsEveryManifestCommandOnlyFromTheInterfaceOfAdmittedWindows) {
  AppContext ctx = generate_context();
  ASSERT_EQ(ctx.app_commands.size(), 146u);
  ASSERT_EQ(ctx.capability.commands.size(), 146u);
  for (const auto& name : ctx.app_commands) {
    for (const char* label : {"main", "setup", "window-3", "window-"}) {
      EXPECT_FALSE(check_admission(ctx.capability, name, label, CallOrigin::Local)) << name;
    }
    EXPECT_EQ(check_admission(ctx.capability, name, "main", CallOrigin::Remote),
              refusal_text(name));
    EXPECT_TRUE(check_admission(ctx.capability, name, "Main", CallOrigin::Local));
  }
  EXPECT_EQ(check_admission(ctx.capability, "Get_tabs", "main", CallOrigin::Local),
            "Command Get_tabs not allowed by ACL");
  EXPECT_TRUE(check_admission(ctx.capability, " get_tabs", "main", CallOrigin::Local));
  EXPECT_TRUE(check_admission(ctx.capability, "plugin:window|set_title", "main", CallOrigin::Local));
  EXPECT_FALSE(
      check_admission(ctx.capability, "plugin:window|minimize", "window-2", CallOrigin::Local));
}

}  // namespace
}  // namespace tov::platform
