// The bridge's reports applied to the browser: only the tab of the view, in the window that
// holds it, changes; the save offer goes to that window.

#include "browser/page_report_handling.h"

#include "page_fixture.h"

namespace tov::browser::testing {
namespace {

class PageReportHandlingTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    auto vault = std::make_shared<PageVault>();
    vault->consider_offer = [this](App&, SaveOffer login,
                                   std::function<void(std::optional<SaveOffer>)> decided) {
      ++considered;
      if (hold_decisions) {
        held.push_back([login, decided] { decided(login); });
      } else {
        decided(std::move(login));
      }
    };
    app.manage<PageVault>(vault);
  }
  int considered = 0;
  bool hold_decisions = false;
  std::vector<std::function<void()>> held;
};

TEST_F(PageReportHandlingTest, ATabHasOneSubmittedLoginBeingDecidedAtATime) {
  const std::string id = open_tab("https://site.example/login");
  const std::string other = open_tab("https://other.example/login");
  hold_decisions = true;
  for (int i = 0; i < 5; ++i) {
    on_page_report(app, {"main", id, "https://site.example/login"},
                   CredentialSubmit{"t", "u", "p"});
  }
  on_page_report(app, {"main", other, "https://other.example/login"},
                 CredentialSubmit{"t", "u", "p"});
  EXPECT_EQ(considered, 2);
  ASSERT_EQ(held.size(), 2u);
  held.front()();
  held.erase(held.begin());
  on_page_report(app, {"main", id, "https://site.example/login"}, CredentialSubmit{"t", "u", "q"});
  EXPECT_EQ(considered, 3);
  for (auto& decide : held) decide();
}

TEST_F(PageReportHandlingTest, AReportChangesOnlyTheTabOfItsViewInItsOwnWindow) {
  const std::string id = open_tab("https://site.example/login");
  const std::string other = open_private_window();
  app.take_events();
  const AutofillReport fields{{{"username", "text", "user"}}};

  // Claimed for a window that does not hold the view's tab: dropped.
  on_page_report(app, {other, id, "https://site.example/login"}, fields);
  on_page_report(app, {other, id, "https://site.example/login"}, CredentialSubmit{"t", "u", "p"});
  EXPECT_TRUE(tab(id).autofill.empty());
  EXPECT_EQ(considered, 0);
  EXPECT_EQ(events_named("tabs-changed"), 0);

  on_page_report(app, {"main", id, "https://site.example/login?x=1"}, fields);
  EXPECT_EQ(tab(id).autofill, fields.fields);
  on_page_report(app, {"main", id, "https://site.example/login?x=1"},
                 CredentialSubmit{"Sign in", "ada", "pw"});
  EXPECT_EQ(considered, 1);
  int offers = 0;
  for (const auto& e : app.take_events()) {
    if (e.event != "password-save-offer") continue;
    ++offers;
    EXPECT_EQ(e.target, "main");
    EXPECT_EQ(e.payload, Json({{"title", "Sign in"},
                               {"username", "ada"},
                               {"password", "pw"},
                               {"url", "https://site.example/login"}}));
  }
  EXPECT_EQ(offers, 1);
}

TEST_F(PageReportHandlingTest, WithAutofillOffTheTabTakesNoFieldsAndNothingIsOffered) {
  const std::string id = open_tab("https://site.example/login");
  store->change_settings([](store::SettingsFile& s) { s.autofill = false; });
  on_page_report(app, {"main", id, "https://site.example/login"},
                 AutofillReport{{{"username", "text", "user"}}});
  on_page_report(app, {"main", id, "https://site.example/login"}, CredentialSubmit{"t", "u", "p"});
  EXPECT_TRUE(tab(id).autofill.empty());
  EXPECT_EQ(considered, 0);
}

}  // namespace
}  // namespace tov::browser::testing
