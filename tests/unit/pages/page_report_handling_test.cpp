// The bridge's reports applied to the browser: only the tab of the view, in the window that
// holds it, changes; the save offer goes to that window; a site's logins are offered in the
// browser's own chooser, and only its choice fills.

#include "browser/bridge/page_report_handling.h"

#include "browser/bridge/login_chooser.h"
#include "browser/commands/menu_actions.h"
#include "fake_page_tools.h"
#include "fake_view_snapshots.h"
#include "page_fixture.h"
#include "unit/tabs/fake_menu_host.h"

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
    vault->candidates = [](std::string_view address) {
      PageCandidates out;
      out.locked = false;
      if (address.starts_with("https://site.example/")) {
        out.items.push_back(Json{{"id", "item-1"}, {"title", "Site"}, {"username", "ada"}});
        out.items.push_back(Json{{"id", "item-2"}, {"title", ""}, {"username", nullptr}});
      }
      return out;
    };
    vault->fill_value = [this](std::string_view item, std::string_view field,
                               std::string_view address) -> std::optional<std::string> {
      fills.push_back(std::string(item) + " " + std::string(field) + " " + std::string(address));
      if (field == lacking) return std::nullopt;
      return field == "password" ? "hunter2" : "ada";
    };
    app.manage<PageVault>(vault);
    app.manage<MenuHost>(menus);
    app.manage<PageToolsHost>(tools);
    app.manage<ViewSnapshots>(snapshots);
    // The bridge says where the login's fields stand; the view shows what is written there. The
    // fill writes the login, and the look after it finds the fields where they were.
    tools->default_answer = places_answer(PageRect{24, 30, 240, 28});
    tools->answer_of = [this](const std::string& script) -> std::optional<std::optional<std::string>> {
      if (script.find("__tovrelinFill(") != std::string::npos) {
        return std::optional<std::string>(script.find(",null,null)") == std::string::npos && fill_writes
                                              ? "true"
                                              : "false");
      }
      if (script.find("__tovrelinLook(") != std::string::npos) return look_answer;
      return std::nullopt;
    };
  }
  // The request of a field the user clicked (or not).
  static CandidatesRequest request(bool choose, bool username = true, bool password = true) {
    CandidatesRequest out;
    out.host = "site.example";
    out.ask = 41;
    out.choose = choose;
    out.username_field = username;
    out.password_field = password;
    out.box = PageRect{24, 30, 240, 28};
    return out;
  }
  // The stages of the proof run in the bridge's world so far.
  std::vector<std::string> proofs() {
    std::vector<std::string> out;
    for (const auto& [view, script] : tools->scripts) {
      if (script.find("__tovrelinProve(") != std::string::npos) out.push_back(script);
    }
    return out;
  }
  // The window was told a login was not filled (or, written, does not show), this many times.
  int not_filled() { return events_named(std::string(kLoginNotFilledEvent)); }
  // The fill scripts run in the bridge's world so far.
  std::vector<std::string> fill_scripts() {
    std::vector<std::string> out;
    for (const auto& [view, script] : tools->scripts) {
      if (script.find("__tovrelinFill(") != std::string::npos) out.push_back(script);
    }
    return out;
  }
  int considered = 0;
  std::string lacking;     // a field the vault has no value for
  bool fill_writes = true;  // whether the page still has the login's fields at the fill
  std::optional<std::string> look_answer = places_answer(PageRect{24, 30, 240, 28}, true, true, true);
  bool hold_decisions = false;
  std::vector<std::function<void()>> held;
  std::vector<std::string> fills;
  std::shared_ptr<FakeMenuHost> menus = std::make_shared<FakeMenuHost>();
  std::shared_ptr<FakePageTools> tools = std::make_shared<FakePageTools>();
  std::shared_ptr<FakeViewSnapshots> snapshots = std::make_shared<FakeViewSnapshots>(tools);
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
                               {"url", "https://site.example/login"},
                               {"update", false}}));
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

// The entry `index` of the chooser shown `n`-th (from 0).
std::string entry_of(const FakeMenuHost& menus, std::size_t n, std::size_t index) {
  return menus.shown.at(n).items.at(index).id;
}

TEST_F(PageReportHandlingTest, OnlyTheUsersChoiceInTheNativeChooserFills) {
  const std::string id = open_tab("https://site.example/login");
  const ReportSource source{"main", id, "https://site.example/login"};

  // A request no action of the user's brought: nothing is offered, and the page is told nothing.
  on_page_report(app, source, request(false));
  EXPECT_TRUE(menus->shown.empty());
  EXPECT_TRUE(tools->scripts.empty());
  EXPECT_TRUE(snapshots->views.empty());

  // Another site's page, and a form without login fields: nothing to choose.
  on_page_report(app, {"main", id, "https://other.example/"}, request(true));
  auto no_fields = request(true, false, false);
  no_fields.ask = 40;
  on_page_report(app, source, no_fields);
  EXPECT_TRUE(menus->shown.empty());

  on_page_report(app, source, request(true));
  ASSERT_EQ(menus->shown.size(), 1u);
  EXPECT_EQ(menus->shown[0].window, "main");
  ASSERT_EQ(menus->shown[0].items.size(), 2u);
  EXPECT_EQ(menus->shown[0].items[0].label, "ada \u2014 Site");
  EXPECT_EQ(menus->shown[0].items[1].label, "Untitled");
  EXPECT_TRUE(menus->shown[0].items[0].id.starts_with(kLoginItemPrefix));
  // Nothing was asked of the page or of the view's rendering for the offer.
  EXPECT_TRUE(tools->scripts.empty());
  EXPECT_TRUE(snapshots->views.empty());
  // Nothing was read from the vault, nothing filled, before the choice.
  EXPECT_TRUE(fills.empty());
  EXPECT_TRUE(fill_scripts().empty());

  on_menu_event(app, entry_of(*menus, 0, 0));
  EXPECT_EQ(fills, (std::vector<std::string>{"item-1 username https://site.example/login",
                                             "item-1 password https://site.example/login"}));
  // The fill was proven first: the blank, the letters and the blank again, each rendered, then
  // the login, then one more look at it.
  ASSERT_EQ(proofs().size(), 3u);
  EXPECT_NE(proofs()[0].find("__tovrelinProve(41,'blank')"), std::string::npos);
  EXPECT_NE(proofs()[1].find("__tovrelinProve(41,'ink')"), std::string::npos);
  EXPECT_NE(proofs()[2].find("__tovrelinProve(41,'clear')"), std::string::npos);
  EXPECT_EQ(snapshots->views, (std::vector<std::string>{id, id, id, id}));
  EXPECT_NE(tools->scripts.back().second.find("__tovrelinLook(41)"), std::string::npos);
  ASSERT_EQ(fill_scripts().size(), 1u);
  EXPECT_NE(fill_scripts()[0].find(R"(__tovrelinFill(41,"ada","hunter2"))"), std::string::npos);
  EXPECT_NE(fill_scripts()[0].find(R"(location.origin!=="https://site.example")"),
            std::string::npos);

  // The choice is taken once: the entry again, or another, fills nothing more.
  on_menu_event(app, entry_of(*menus, 0, 0));
  on_menu_event(app, entry_of(*menus, 0, 1));
  EXPECT_EQ(fill_scripts().size(), 1u);

  // A form with a password field only gets no user name.
  auto password_only = request(true, false, true);
  password_only.ask = 42;
  on_page_report(app, source, password_only);
  ASSERT_EQ(menus->shown.size(), 2u);
  tools->default_answer = places_answer(PageRect{24, 30, 240, 28}, false, true);
  look_answer = places_answer(PageRect{24, 30, 240, 28}, false, true, true);
  on_menu_event(app, entry_of(*menus, 1, 1));
  ASSERT_EQ(fill_scripts().size(), 2u);
  EXPECT_NE(fill_scripts()[1].find(R"(__tovrelinFill(42,null,"hunter2"))"), std::string::npos);
  EXPECT_EQ(not_filled(), 0);
}

// One action of the user's opens one chooser, however often the page makes the bridge say so,
// and never at a field too small to be seen.
TEST_F(PageReportHandlingTest, OneUserActionOpensAtMostOneChooserAtAFieldThatCanBeSeen) {
  const std::string id = open_tab("https://site.example/login");
  const ReportSource source{"main", id, "https://site.example/login"};
  for (int i = 0; i < 5; ++i) on_page_report(app, source, request(true));
  EXPECT_EQ(menus->shown.size(), 1u);

  struct Case {
    PageRect box;
    bool opens;
  };
  const std::vector<Case> cases = {
      {{24, 30, 2, 2}, false},    // a dot
      {{24, 30, 240, 2}, false},  // a hairline
      {{24, 30, 10, 28}, false},  // a sliver
      {{24, 30, 24, 12}, true},   // the smallest field
      {{24, 30, 240, 28}, true},
  };
  std::uint32_t ask = 100;
  for (const auto& c : cases) {
    auto asked = request(true);
    asked.ask = ++ask;
    asked.box = c.box;
    const std::size_t before = menus->shown.size();
    on_page_report(app, source, asked);
    EXPECT_EQ(menus->shown.size() > before, c.opens) << c.box.width << "x" << c.box.height;
  }
  // Another view's action is its own.
  const std::string other = open_tab("https://site.example/login");
  const std::size_t before = menus->shown.size();
  on_page_report(app, {"main", other, "https://site.example/login"}, request(true));
  EXPECT_EQ(menus->shown.size(), before + 1);
}

// The login is written only where the engine shows text written into each of its fields, all
// of them or none; otherwise the fields get their own text back and the window is told.
TEST_F(PageReportHandlingTest, ALoginIsFilledWholeOnlyWhereWrittenTextShows) {
  const std::string id = open_tab("https://site.example/login");
  const ReportSource source{"main", id, "https://site.example/login"};
  const PageRect box{24, 30, 240, 28};
  struct Case {
    const char* name;
    std::function<void()> set_up;
    bool fills;
  };
  const std::vector<Case> cases = {
      {"the letters show in both fields", [] {}, true},
      {"the letters do not show (covered, transparent, veiled)", [&] { snapshots->hidden = true; },
       false},
      {"the view cannot be rendered (hidden, gone)", [&] { snapshots->refuse = true; }, false},
      {"the bridge's answer is unreadable", [&] { tools->default_answer = "{\"user\":1}"; }, false},
      {"the bridge no longer has the request or sees a field", [&] { tools->default_answer = "null"; },
       false},
      {"the password field is gone from the login: not the user name alone",
       [&] { tools->default_answer = places_answer(box, true, false); }, false},
      {"a field moved between the two texts",
       [&] { tools->answers = {places_answer(box), places_answer(PageRect{24, 90, 240, 28})}; },
       false},
      {"a field moved as the blank came back",
       [&] {
         tools->answers = {places_answer(box), places_answer(box), places_answer(PageRect{24, 90, 240, 28})};
       },
       false},
      {"the field's ground changes by itself between the blank renderings",
       [&] { snapshots->moving_ground = true; }, false},
  };
  std::uint32_t ask = 60;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    snapshots->hidden = false;
    snapshots->refuse = false;
    snapshots->moving_ground = false;
    tools->answers.clear();
    tools->default_answer = places_answer(box);
    auto asked = request(true);
    asked.ask = ++ask;
    const std::size_t shown = menus->shown.size();
    on_page_report(app, source, asked);
    ASSERT_EQ(menus->shown.size(), shown + 1);
    const std::size_t scripts = fill_scripts().size();
    const int told = not_filled();
    c.set_up();
    on_menu_event(app, entry_of(*menus, shown, 0));
    // One fill script either way: with the login, or giving the fields their own text back.
    ASSERT_EQ(fill_scripts().size(), scripts + 1);
    const std::string fill = "__tovrelinFill(" + std::to_string(ask) + ",";
    if (c.fills) {
      EXPECT_NE(fill_scripts().back().find(fill + R"("ada","hunter2"))"), std::string::npos);
      EXPECT_EQ(not_filled(), told);
    } else {
      EXPECT_NE(fill_scripts().back().find(fill + "null,null)"), std::string::npos);
      EXPECT_EQ(not_filled(), told + 1);
    }
  }
}

// A choice belongs to the chooser that offered it: an entry of an earlier chooser (of another
// view, whose menu was left up) fills nothing, and neither does any entry once the chooser
// could not be shown.
TEST_F(PageReportHandlingTest, AChoiceFillsOnlyFromTheChooserThatOfferedIt) {
  const std::string a = open_tab("https://site.example/login");
  const std::string b = open_tab("https://site.example/login");
  on_page_report(app, {"main", a, "https://site.example/login"}, request(true));
  on_page_report(app, {"main", b, "https://site.example/login"}, request(true));
  ASSERT_EQ(menus->shown.size(), 2u);
  EXPECT_NE(entry_of(*menus, 0, 0), entry_of(*menus, 1, 0));
  on_menu_event(app, entry_of(*menus, 0, 0));
  EXPECT_TRUE(fills.empty());
  EXPECT_TRUE(fill_scripts().empty());

  // The next chooser cannot be shown (its view is off screen): B's chooser is gone with it.
  menus->popup_error = "the view is not on screen";
  auto again = request(true);
  again.ask = 77;
  on_page_report(app, {"main", a, "https://site.example/login"}, again);
  on_menu_event(app, entry_of(*menus, 1, 0));
  EXPECT_TRUE(fills.empty());
  EXPECT_TRUE(fill_scripts().empty());

  // Entries that are no chooser's.
  menus->popup_error.clear();
  again.ask = 78;
  on_page_report(app, {"main", a, "https://site.example/login"}, again);
  const std::string good = entry_of(*menus, 2, 0);
  for (const std::string& bad : {std::string(kLoginItemPrefix) + "0", good + "x", good + "-0",
                                std::string(kLoginItemPrefix) + "-" + good.substr(11)}) {
    on_menu_event(app, bad);
  }
  EXPECT_TRUE(fills.empty());
  on_menu_event(app, good);
  EXPECT_EQ(fill_scripts().size(), 1u);
}

// Every choice that ends with nothing written tells the window and the log, whatever kept the
// login from the page: the vault without a value for a field of it, the page without the login's
// fields at the fill. A login written that the page then does not show is told as such.
TEST_F(PageReportHandlingTest, EveryChoiceThatWritesNothingIsTold) {
  const std::string id = open_tab("https://site.example/login");
  const ReportSource source{"main", id, "https://site.example/login"};
  struct Case {
    const char* name;
    std::function<void()> set_up;
    bool proved;
    bool written;
  };
  const std::vector<Case> cases = {
      {"the vault has no password for the login", [&] { lacking = "password"; }, false, false},
      {"the vault has no user name for the login", [&] { lacking = "username"; }, false, false},
      {"the page no longer has the login's fields at the fill", [&] { fill_writes = false; }, true,
       false},
      {"the page hides the login once it is written", [&] { snapshots->hidden_after_fill = true; },
       true, true},
      {"the page moves its fields as it takes the login",
       [&] { look_answer = places_answer(PageRect{24, 90, 240, 28}, true, true, true); }, true, true},
      {"the page holds other text than the login once it is written",
       [&] { look_answer = "null"; }, true, true},
  };
  std::uint32_t ask = 200;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lacking.clear();
    fill_writes = true;
    snapshots->hidden_after_fill = false;
    look_answer = places_answer(PageRect{24, 30, 240, 28}, true, true, true);
    auto asked = request(true);
    asked.ask = ++ask;
    const std::size_t shown = menus->shown.size();
    on_page_report(app, source, asked);
    ASSERT_EQ(menus->shown.size(), shown + 1);
    const std::size_t proved = proofs().size();
    app.take_events();
    c.set_up();
    on_menu_event(app, entry_of(*menus, shown, 0));
    EXPECT_EQ(proofs().size() > proved, c.proved);
    std::vector<Json> told;
    for (const auto& e : app.take_events()) {
      if (e.event == kLoginNotFilledEvent) told.push_back(e.payload);
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].at("site"), "https://site.example");
    EXPECT_EQ(told[0].at("written"), c.written);
  }
  // A login that shows once written tells nothing.
  lacking.clear();
  fill_writes = true;
  snapshots->hidden_after_fill = false;
  look_answer = places_answer(PageRect{24, 30, 240, 28}, true, true, true);
  auto asked = request(true);
  asked.ask = ++ask;
  const std::size_t shown = menus->shown.size();
  on_page_report(app, source, asked);
  app.take_events();
  on_menu_event(app, entry_of(*menus, shown, 0));
  EXPECT_EQ(not_filled(), 0);
  EXPECT_NE(fill_scripts().back().find(R"("ada","hunter2")"), std::string::npos);
}

// A field of the login out of view (below the fold, in a small window) is proved in the engine's
// rendering of the whole page, where the engine draws it all the same; a page too large to
// render whole proves nothing.
TEST_F(PageReportHandlingTest, AFieldOutOfViewIsProvedInTheWholePage) {
  const std::string id = open_tab("https://site.example/login");
  const ReportSource source{"main", id, "https://site.example/login"};
  const auto answer = [](const PageRect& password, double page_height) {
    std::string text = places_answer(PageRect{24, 30, 240, 28});
    Json json = Json::parse(text);
    json["password"]["top"] = password.top;
    json["view"]["y"] = 100;
    json["view"]["pageHeight"] = page_height;
    return json.dump();
  };
  struct Case {
    const char* name;
    PageRect password;
    double page_height;
    std::optional<SnapshotRegion> region;
  };
  const std::vector<Case> cases = {
      {"both fields in view", {24, 90, 240, 28}, 700, SnapshotRegion::Visible},
      {"the password field below the fold", {24, 900, 240, 28}, 1400, SnapshotRegion::Document},
      {"the password field cut by the view's bottom edge", {24, 690, 240, 28}, 1400,
       SnapshotRegion::Document},
      {"a page too tall to render whole", {24, 900, 240, 28}, 90000, std::nullopt},
  };
  std::uint32_t ask = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tools->default_answer = answer(c.password, c.page_height);
    look_answer = std::nullopt;
    auto asked = request(true);
    asked.ask = ++ask;
    const std::size_t shown = menus->shown.size();
    on_page_report(app, source, asked);
    snapshots->regions.clear();
    on_menu_event(app, entry_of(*menus, shown, 0));
    if (!c.region) {
      EXPECT_TRUE(snapshots->regions.empty());
      EXPECT_NE(fill_scripts().back().find(",null,null)"), std::string::npos);
      continue;
    }
    ASSERT_GE(snapshots->regions.size(), 3u);
    EXPECT_EQ(snapshots->regions[0], *c.region);
    EXPECT_NE(fill_scripts().back().find(R"("ada","hunter2")"), std::string::npos);
  }
}

}  // namespace
}  // namespace tov::browser::testing
