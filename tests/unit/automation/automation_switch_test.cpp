/*
 * Checks that automation_requested agrees only when the arguments hold exactly --automation and
 * the inspector address is neither null nor empty. In a build that is not a test build, every row
 * expects false.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/build_config.h"
#include "platform/shell/automation_views.h"

namespace tov::platform {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> args;
  // The inspector's address; null means none was given.
  const char* inspector;
  bool driven;
};

class AutomationSwitch : public testing::TestWithParam<Case> {};

TEST_P(AutomationSwitch, NeedsTheSwitchAndTheDriversAddress) {
  const Case& c = GetParam();
  // Only a test build ever honours the switch.
  EXPECT_EQ(automation_requested(c.args, c.inspector), c.driven && config::test_build());
}

// The function at the end names each test after its row, so row names must be unique and, as
// GoogleTest requires, made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Starts, AutomationSwitch,
    testing::Values(
        Case{"Driven", {"tovrelin", "--automation"}, "127.0.0.1:4000", true},
        Case{"SwitchWithoutDriver", {"tovrelin", "--automation"}, nullptr, false},
        Case{"SwitchWithEmptyAddress", {"tovrelin", "--automation"}, "", false},
        Case{"DriverWithoutSwitch", {"tovrelin"}, "127.0.0.1:4000", false},
        Case{"SwitchAsPartOfAnotherArgument", {"tovrelin", "--automation=1"}, "127.0.0.1:1", false},
        Case{"SwitchAfterOtherArguments",
             {"tovrelin", "https://a.test/", "--automation"},
             "127.0.0.1:4000",
             true}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tov::platform
