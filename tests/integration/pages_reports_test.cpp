// The page bridge's reports reaching the browser in real windows: the channel exists only in the
// browser's own script world, the tab's autofill fields and icon follow the page, a user's click on
// a login field offers the site's logins in the browser's native chooser and the choice made there
// fills the login, and a submitted login raises the save offer. The vault is a stand-in that
// records what it is asked.

#include <cairo.h>

#include <cstring>
#include <mutex>
#include <optional>

#include "browser/bridge/login_chooser.h"
#include "browser/bridge/page_report_handling.h"
#include "browser/commands/menu_actions.h"
#include "browser/model/browser_state.h"
#include "browser/page_tools/page_tools_host.h"
#include "pages_fixture.h"
#include "platform/menus/native_menus.h"
#include "support/user_input.h"

namespace tov::testing {
namespace {

// The vault as the bridge reaches it: one login of the test site (with `second`, another one
// after it), or locked.
struct FakeVault {
  std::mutex mutex;
  bool locked = false;
  bool second = false;
  std::vector<std::string> candidate_addresses;
  std::vector<std::vector<std::string>> fills;  // item, field, address
  std::vector<browser::SaveOffer> considered;

  std::shared_ptr<browser::PageVault> page_vault() {
    auto vault = std::make_shared<browser::PageVault>();
    vault->candidates = [this](std::string_view address) {
      std::lock_guard lock(mutex);
      candidate_addresses.emplace_back(address);
      browser::PageCandidates out;
      out.locked = locked;
      if (!locked) {
        out.items.push_back(Json{{"id", "item-1"},
                                 {"itemType", "login"},
                                 {"title", "Test site"},
                                 {"username", "ada"},
                                 {"fieldKinds", Json::array({"password", "username"})}});
        if (second) {
          out.items.push_back(Json{{"id", "item-2"},
                                   {"itemType", "login"},
                                   {"title", "Test site"},
                                   {"username", "zed"},
                                   {"fieldKinds", Json::array({"password", "username"})}});
        }
      }
      return out;
    };
    vault->fill_value = [this](std::string_view item, std::string_view field,
                               std::string_view address) -> std::optional<std::string> {
      std::lock_guard lock(mutex);
      fills.push_back({std::string(item), std::string(field), std::string(address)});
      if (locked || (item != "item-1" && item != "item-2")) return std::nullopt;
      const bool zed = item == "item-2";
      if (field == "username") return zed ? "zed" : "ada";
      if (field == "password") return zed ? "zed-pw" : "hunter2";
      return std::nullopt;
    };
    vault->consider_offer = [this](App&, browser::SaveOffer login,
                                   std::function<void(browser::SaveOffer)> offer) {
      {
        std::lock_guard lock(mutex);
        considered.push_back(login);
      }
      offer(std::move(login));
    };
    return vault;
  }
  std::size_t candidate_count() {
    std::lock_guard lock(mutex);
    return candidate_addresses.size();
  }
  std::size_t fill_count() {
    std::lock_guard lock(mutex);
    return fills.size();
  }
};

constexpr const char* kLoginPage = R"(<!doctype html><title>login</title>
<body style="margin:0;background:#fff">
<form id=f method=post action="/page/welcome" style="padding:20px">
<input id=u name=username style="display:block;width:220px;height:24px">
<input id=p type=password name=password style="display:block;width:220px;height:24px;margin-top:120px">
<button id=go style="margin-top:10px">Sign in</button>
</form>)";

// A 16 by 16 icon of one colour, as PNG bytes.
std::string png_icon(double red, double green, double blue) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, red, green, blue);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string bytes;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* out, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(surface);
  return bytes;
}

// Another program on the display holding its pointer (and its keyboard, unless told), as a
// menu open there does: its own connection to the display, a window of its own and the seat
// grabbed for it.
class OtherProgramsGrab {
 public:
  explicit OtherProgramsGrab(GdkSeatCapabilities held = GDK_SEAT_CAPABILITY_ALL)
      : m_display(second_connection()) {
    if (!m_display) return;
    m_window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_screen(GTK_WINDOW(m_window), gdk_display_get_default_screen(m_display));
    gtk_window_resize(GTK_WINDOW(m_window), 10, 10);
    gtk_widget_show(m_window);
    m_held = gdk_seat_grab(gdk_display_get_default_seat(m_display), gtk_widget_get_window(m_window),
                           held, TRUE, nullptr, nullptr, nullptr, nullptr) == GDK_GRAB_SUCCESS;
    gdk_display_sync(m_display);
  }
  ~OtherProgramsGrab() {
    if (!m_display) return;
    if (m_held) gdk_seat_ungrab(gdk_display_get_default_seat(m_display));
    gtk_widget_destroy(m_window);
    gdk_display_sync(m_display);
  }
  bool held() const { return m_held; }

 private:
  // Open for the rest of the run: GDK still dispatches a closed display's queued events.
  static GdkDisplay* second_connection() {
    static GdkDisplay* display = gdk_display_open(gdk_display_get_name(gdk_display_get_default()));
    return display;
  }
  GdkDisplay* m_display;
  GtkWidget* m_window = nullptr;
  bool m_held = false;
};

class PagesReportsTest : public PagesFixture {
 protected:
  void SetUp() override {
    PagesFixture::SetUp();
    app->manage<browser::PageVault>(vault.page_vault());
  }
  void install_handlers() override {
    PagesFixture::install_handlers();
    menus = platform::install_native_menus(
        *app, [this](std::string_view id) { browser::on_menu_event(*app, id); });
  }
  bool chooser_shown() {
    GtkWindow* chooser = menus->shown_chooser();
    return chooser && gtk_widget_get_mapped(GTK_WIDGET(chooser));
  }
  // The labels of the shown chooser's entries.
  std::vector<std::string> chooser_entries() { return menus->chooser_entries(); }
  GtkWindow* window_of(const std::string& id) {
    return GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(tab_view(id))));
  }
  // The user picks the first entry with the keys, once the chooser takes a choice.
  void choose_first_entry(const std::string& id) {
    ASSERT_TRUE(spin_until([&] { return menus->chooser_armed(); }));
    user_key_in_window(window_of(id), GDK_KEY_Down);
    ASSERT_EQ(menus->chooser_highlight(), std::optional<std::size_t>(0));
    user_key_in_window(window_of(id), GDK_KEY_Return);
  }
  // A press and release of the pointer at a point of the tab's page, as the display delivers
  // them: through the toolkit's own routing, which hands them to whatever holds the pointer.
  void click_in_window(const std::string& id, double x, double y) {
    GtkWidget* view = GTK_WIDGET(tab_view(id));
    GdkWindow* window = gtk_widget_get_window(view);
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
    int origin_x = 0;
    int origin_y = 0;
    gdk_window_get_origin(window, &origin_x, &origin_y);
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      event->button.window = GDK_WINDOW(g_object_ref(window));
      event->button.x = x;
      event->button.y = y;
      event->button.x_root = origin_x + x;
      event->button.y_root = origin_y + y;
      event->button.button = 1;
      event->button.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
      gdk_event_set_device(event, pointer);
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
  }
  Json box_of(const std::string& id, const std::string& field) {
    return page_js(id, "const r = document.getElementById(" + Json(field).dump() +
                           ").getBoundingClientRect(); return [r.left, r.top, r.width, r.height];");
  }
  std::string tools_js(const std::string& id, const std::string& script) {
    std::optional<std::string> answer;
    bool done = false;
    app->state<browser::PageToolsHost>().evaluate(id, script, [&](std::optional<std::string> t) {
      answer = std::move(t);
      done = true;
    });
    EXPECT_TRUE(spin_until([&] { return done; }));
    return answer.value_or("<none>");
  }
  Json page_js(const std::string& id, const std::string& body) {
    auto value = run_js(tab_view(id), body);
    EXPECT_TRUE(value) << value.message();
    return value ? *value : Json();
  }
  std::string open_login() {
    server.set_page("/login", kLoginPage);
    const std::string id = open_tab("main", server.url("/login"));
    EXPECT_TRUE(wait_for_title(id, "login"));
    EXPECT_TRUE(spin_until([&] { return !tab(id).loading; }));
    return id;
  }
  // The user clicks into the field; the bridge asks the browser for the site's logins.
  // `across`: how far into the field, from its left edge (a second click at the same place would
  // be a double click).
  void focus_field(const std::string& id, const std::string& field, double across = 20) {
    const std::size_t before = vault.candidate_count();
    const Json box = box_of(id, field);
    user_gesture(tab_view(id), box[0].get<double>() + across, box[1].get<double>() + 12);
    ASSERT_TRUE(spin_until([&] { return vault.candidate_count() > before; }));
  }
  // Whether the bridge has put anything into the page's document.
  bool drawn_in_page(const std::string& id) {
    return page_js(id,
                   "return [...document.documentElement.children].some((e) => e.tagName === "
                   "'DIV');") == Json(true);
  }
  // The requests the bridge reports, noted in its own world as they leave.
  void note_reports(const std::string& id) {
    tools_js(id,
             "window.__reports = []; var channel = window.webkit.messageHandlers.tovrelinReport; "
             "var post = channel.postMessage.bind(channel); channel.postMessage = function (t) { "
             "__reports.push(JSON.parse(t)); return post(t); }; void 0");
  }
  // The number of the bridge's last request for logins.
  std::uint32_t last_ask(const std::string& id) {
    const Json reports = Json::parse(tools_js(id, "JSON.stringify(__reports)"));
    std::uint32_t ask = 0;
    for (const auto& r : Json::parse(reports.get<std::string>())) {
      if (r.at("kind") == "vault-pick")
        ask = Json::parse(r.at("value").get<std::string>()).at("ask");
    }
    return ask;
  }
  std::string value_of(const std::string& id, const std::string& field) {
    return page_js(id, "return document.getElementById(" + Json(field).dump() + ").value;");
  }

  FakeVault vault;
  std::shared_ptr<platform::NativeMenus> menus;
};

TEST_F(PagesReportsTest, ThePagesOwnWorldHasNoChannelAndNoVaultEntryPoints) {
  const std::string id = open_login();
  EXPECT_EQ(page_js(id, "return typeof window.webkit?.messageHandlers?.tovrelinReport;"),
            "undefined");
  EXPECT_EQ(
      page_js(id, "return [typeof window.__tovrelinFill, typeof window.__tovrelinCandidates];"),
      Json({"undefined", "undefined"}));
  EXPECT_EQ(tools_js(id, "typeof window.webkit.messageHandlers.tovrelinReport"), "\"object\"");

  // Whatever the page tries with what it can reach, the browser hears nothing of it.
  listen("main", "password-save-offer");
  page_js(id,
          "const report = {kind: 'credential-submit', value: JSON.stringify({title: 't', "
          "username: 'u', password: 'p'})}; for (const name of ['tovrelinReport', 'bridge']) { "
          "try { window.webkit.messageHandlers[name].postMessage(JSON.stringify(report)); } "
          "catch (e) {} } try { window.chrome.webview.postMessage(JSON.stringify(report)); } "
          "catch (e) {} return 1;");
  page_js(id,
          "try { window.webkit.messageHandlers.tovrelinReport.postMessage(JSON.stringify({kind: "
          "'vault-pick', value: JSON.stringify({request: 'fill', itemId: 'item-1', field: "
          "'password', selector: '[data-tovrelin-fill-1]'})})); } catch (e) {} return 1;");
  // A report the bridge itself makes afterwards arrives: the page's attempts came before it.
  focus_field(id, "u");
  EXPECT_EQ(vault.fill_count(), 0u);
  EXPECT_EQ(heard("main", "password-save-offer"), Json::array());
}

TEST_F(PagesReportsTest, TheTabsAutofillFieldsFollowThePage) {
  listen("main", "tabs-changed");
  const std::string id = open_login();
  page_js(id, "document.getElementById('u').focus(); return 1;");
  const std::vector<browser::AutofillField> expected = {{"username", "text", "username"},
                                                        {"password", "password", "password"}};
  ASSERT_TRUE(spin_until([&] { return tab(id).autofill == expected; }));
  ASSERT_TRUE(spin_until([&] {
    const Json lists = heard("main", "tabs-changed");
    return !lists.empty() && lists.back().at(0).at("autofill").size() == 2;
  }));
  EXPECT_EQ(heard("main", "tabs-changed").back().at(0).at("autofill").at(1),
            Json({{"kind", "password"}, {"type", "password"}, {"name", "password"}}));
}

TEST_F(PagesReportsTest, TheTabFollowsAnAddressChangeWithinItsDocument) {
  const std::string id = open_login();
  page_js(id, "location.hash = 'two'; return 1;");
  EXPECT_TRUE(spin_until([&] { return tab(id).url == server.url("/login#two"); }));
  page_js(id, "history.back(); return 1;");
  EXPECT_TRUE(spin_until([&] { return tab(id).url == server.url("/login"); }));
}

TEST_F(PagesReportsTest, TheLoginChosenInTheNativeChooserFillsBothFields) {
  const std::string id = open_login();
  // The page focusing its own field is no choice of the user's: nothing is asked, no chooser.
  page_js(id, "document.getElementById('u').focus(); return 1;");
  spin_for(std::chrono::milliseconds(300));
  EXPECT_EQ(vault.candidate_count(), 0u);
  EXPECT_FALSE(chooser_shown());

  focus_field(id, "u");
  ASSERT_TRUE(spin_until([&] { return chooser_shown(); }));
  EXPECT_EQ(chooser_entries(), std::vector<std::string>{"ada \u2014 Test site"});
  // The page learns nothing, and nothing is drawn over its form.
  EXPECT_FALSE(drawn_in_page(id));
  EXPECT_EQ(value_of(id, "u"), "");
  EXPECT_EQ(vault.fill_count(), 0u);

  choose_first_entry(id);
  ASSERT_TRUE(spin_until([&] { return value_of(id, "p") == "hunter2"; }));
  EXPECT_FALSE(chooser_shown());
  EXPECT_EQ(value_of(id, "u"), "ada");

  std::lock_guard lock(vault.mutex);
  ASSERT_EQ(vault.fills.size(), 2u);
  EXPECT_EQ(vault.fills[0], (std::vector<std::string>{"item-1", "username", server.url("/login")}));
  EXPECT_EQ(vault.fills[1], (std::vector<std::string>{"item-1", "password", server.url("/login")}));
  EXPECT_EQ(vault.candidate_addresses.front(), server.url("/login"));
}

// Where text written into a field of the login does not show (its text transparent, or a
// cover of the page's own laid over it from a closed shadow root), the choice fills nothing:
// neither field gets its value, both keep what they held, and the window is told.
TEST_F(PagesReportsTest, ALoginWhoseWrittenTextDoesNotShowIsNotFilledAtAll) {
  listen("main", std::string(browser::kLoginNotFilledEvent));
  const struct {
    const char* name;
    const char* trick;
  } tricks[] = {
      {"the password field's text and caret transparent",
       "const p = document.getElementById('p'); p.style.color = 'transparent'; "
       "p.style.caretColor = 'transparent';"},
      {"a white cover over the password field from a closed shadow root",
       "const r = document.getElementById('p').getBoundingClientRect(); "
       "const host = document.body.appendChild(document.createElement('div')); "
       "host.attachShadow({mode: 'closed'}).innerHTML = `<div style=\"position:fixed;left:${r.left - 4}px;"
       "top:${r.top - 4}px;width:${r.width + 8}px;height:${r.height + 8}px;background:#fff;"
       "pointer-events:none\"></div>`;"},
  };
  std::size_t told = 0;
  for (const auto& trick : tricks) {
    SCOPED_TRACE(trick.name);
    const std::string id = open_login();
    page_js(id, std::string(trick.trick) + " document.getElementById('u').value = 'typed'; return 1;");
    const std::size_t before = vault.fill_count();
    focus_field(id, "u");
    ASSERT_TRUE(spin_until([&] { return chooser_shown(); }));
    choose_first_entry(id);
    ASSERT_TRUE(spin_until([&] { return heard("main", std::string(browser::kLoginNotFilledEvent)).size() > told; }));
    told = heard("main", std::string(browser::kLoginNotFilledEvent)).size();
    EXPECT_EQ(heard("main", std::string(browser::kLoginNotFilledEvent)).back().at("site"),
              *browser::address_origin(server.url("/login")));
    // The fields have their own text back, and the page heard of no value.
    ASSERT_TRUE(spin_until([&] { return value_of(id, "p").empty() && value_of(id, "u") == "typed"; }));
    EXPECT_EQ(vault.fill_count(), before + 2);
  }
}

// The chooser opens with no login highlighted: the user's Down comes to the first login and
// Return fills it (not the second), and a Return with none highlighted is the page's own.
TEST_F(PagesReportsTest, TheChooserOpensWithNoneHighlightedSoDownReturnFillsTheFirstLogin) {
  vault.second = true;
  const std::string id = open_login();
  page_js(id,
          "window.__keys = []; document.getElementById('u').addEventListener('keydown', "
          "(e) => __keys.push(e.key)); document.getElementById('f').addEventListener('submit', "
          "(e) => { e.preventDefault(); __keys.push('submit'); }); return 1;");
  focus_field(id, "u");
  ASSERT_TRUE(spin_until([&] { return chooser_shown(); }));
  EXPECT_EQ(chooser_entries(),
            (std::vector<std::string>{"ada \u2014 Test site", "zed \u2014 Test site"}));
  EXPECT_EQ(menus->chooser_highlight(), std::nullopt);
  // Return with none highlighted: the page's own Return, and the chooser goes.
  user_key_in_window(window_of(id), GDK_KEY_Return);
  EXPECT_FALSE(chooser_shown());
  ASSERT_TRUE(spin_until([&] { return page_js(id, "return __keys;") == Json({"Enter", "submit"}); }))
      << page_js(id, "return __keys;");
  EXPECT_EQ(vault.fill_count(), 0u);

  // Up from none comes to the last; Down from there goes round to the first, which Return fills
  // at once, the chooser's moment of taking no clicks or not.
  focus_field(id, "u", 150);
  ASSERT_TRUE(spin_until([&] { return chooser_shown(); }));
  user_key_in_window(window_of(id), GDK_KEY_Up);
  EXPECT_EQ(menus->chooser_highlight(), std::optional<std::size_t>(1));
  user_key_in_window(window_of(id), GDK_KEY_Down);
  EXPECT_EQ(menus->chooser_highlight(), std::optional<std::size_t>(0));
  user_key_in_window(window_of(id), GDK_KEY_Return);
  ASSERT_TRUE(spin_until([&] { return value_of(id, "p") == "hunter2"; })) << value_of(id, "p");
  EXPECT_EQ(value_of(id, "u"), "ada");
  EXPECT_EQ(page_js(id, "return __keys;"), Json({"Enter", "submit"}));
}

// A login is the user-name and password fields of one form wherever the page draws them: a
// field out of view is proved where the engine draws it and filled; a field covered or not drawn
// keeps the whole login out, and the window is told; a field with no box (the second step of a
// two-step login) is no part of it; a masked text field that says it is the password is the
// password field; a style that shows only the text the proof wrote proves nothing.
TEST_F(PagesReportsTest, TheLoginIsEveryFieldOfItsFormWhereverTheEngineDrawsIt) {
  listen("main", std::string(browser::kLoginNotFilledEvent));
  struct Case {
    const char* name;
    const char* password;  // the password field's markup
    const char* after;     // more of the page, after the form
    const char* filled;    // what the password field holds once the user chose: "" when nothing
    bool told;
  };
  const Case cases[] = {
      {"below the fold of a tall page", R"(<input id=p type=password name=password style="display:block;width:220px;height:24px;margin-top:1400px">)",
       "", "hunter2", false},
      {"below the fold, after a decoy pushed off the page's left edge",
       R"(<input id=decoy type=password name=pw style="position:absolute;left:-9999px;width:220px;height:24px"><input id=p type=password name=password style="display:block;width:220px;height:24px;margin-top:1400px">)",
       "", "hunter2", false},
      {"in view under a fixed cookie banner",
       R"(<input id=p type=password name=password style="display:block;width:220px;height:24px;margin-top:120px">)",
       R"(<div style="position:fixed;left:0;right:0;top:150px;height:80px;background:#eee;pointer-events:none">We use cookies</div>)",
       "", true},
      {"at opacity 0", R"(<input id=p type=password name=password style="display:block;width:220px;height:24px;margin-top:120px;opacity:0">)",
       "", "", true},
      {"not rendered: the second step of the login",
       R"(<input id=p type=password name=password style="display:none">)", "", "", false},
      {"a masked text field saying current-password",
       R"(<input id=p type=text autocomplete=current-password style="-webkit-text-security:disc;display:block;width:220px;height:24px;margin-top:120px">)",
       "", "hunter2", false},
      {"a masked text field named password, autocomplete off",
       R"(<input id=p type=text name=password autocomplete=off style="-webkit-text-security:disc;display:block;width:220px;height:24px;margin-top:120px">)",
       "", "hunter2", false},
      {"a pattern that shows only the proof's old letters",
       R"(<style>#p:invalid{color:transparent;caret-color:transparent}</style><input id=p type=password name=password pattern="M{12}" required style="display:block;width:220px;height:24px;margin-top:120px">)",
       "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.set_page("/login", std::string(R"(<!doctype html><title>login</title>
<body style="margin:0;background:#fff">
<form id=f method=post action="/page/welcome" style="padding:20px">
<input id=u name=username style="display:block;width:220px;height:24px">)") +
                                  c.password + "</form>" + c.after);
    const std::string id = open_tab("main", server.url("/login"));
    ASSERT_TRUE(wait_for_title(id, "login"));
    ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));
    const std::size_t told = heard("main", std::string(browser::kLoginNotFilledEvent)).size();
    const std::size_t fills = vault.fill_count();
    focus_field(id, "u");
    ASSERT_TRUE(spin_until([&] { return chooser_shown(); }));
    choose_first_entry(id);
    ASSERT_TRUE(spin_until([&] { return vault.fill_count() > fills; }));
    if (c.told) {
      ASSERT_TRUE(spin_until(
          [&] { return heard("main", std::string(browser::kLoginNotFilledEvent)).size() > told; }));
      EXPECT_EQ(heard("main", std::string(browser::kLoginNotFilledEvent)).back().at("written"), false);
      ASSERT_TRUE(spin_until([&] { return value_of(id, "p").empty() && value_of(id, "u").empty(); }));
    } else if (*c.filled) {
      ASSERT_TRUE(spin_until([&] { return value_of(id, "p") == c.filled; })) << value_of(id, "p");
      EXPECT_EQ(value_of(id, "u"), "ada");
    } else {
      ASSERT_TRUE(spin_until([&] { return value_of(id, "u") == "ada"; }));
      EXPECT_EQ(value_of(id, "p"), "");
    }
    // Whatever came of it, a page is given the whole login or nothing, and told is what was not
    // given: let the page settle, and see no more than that.
    spin_for(std::chrono::milliseconds(300));
    EXPECT_EQ(heard("main", std::string(browser::kLoginNotFilledEvent)).size(), told + (c.told ? 1 : 0));
  }
}

// A page that lifts its covers off the login's fields while their values change without an input
// event (the proof's moments), here by laying them over the fields only once an input event came,
// has the login written under the covers: one more look after the fill sees it, and the window is
// told the login does not show.
TEST_F(PagesReportsTest, ALoginCoveredAgainOnceWrittenIsToldInTheWindow) {
  listen("main", std::string(browser::kLoginNotFilledEvent));
  const std::string id = open_login();
  page_js(id, R"(
const cover = (field, text) => {
  const r = field.getBoundingClientRect();
  const c = document.body.appendChild(document.createElement('div'));
  c.textContent = text;
  c.style.cssText = `position:absolute;left:${r.left}px;top:${r.top}px;width:${r.width}px;height:${r.height}px;` +
    'background:#fff;color:#222;font:15px sans-serif;line-height:24px;pointer-events:none;' +
    'border:1px solid #767676;box-sizing:border-box;padding:0 3px;visibility:hidden';
  return c;
};
const u = document.getElementById('u'), p = document.getElementById('p');
const covers = [cover(u, 'Search games'), cover(p, 'Filters')];
for (const f of [u, p]) f.addEventListener('input', () => { for (const c of covers) c.style.visibility = 'visible'; });
return 1;)");
  focus_field(id, "u");
  ASSERT_TRUE(spin_until([&] { return chooser_shown(); }));
  const std::size_t told = heard("main", std::string(browser::kLoginNotFilledEvent)).size();
  choose_first_entry(id);
  ASSERT_TRUE(spin_until(
      [&] { return heard("main", std::string(browser::kLoginNotFilledEvent)).size() > told; }));
  const Json notice = heard("main", std::string(browser::kLoginNotFilledEvent)).back();
  EXPECT_EQ(notice.value("written", false), true);
  EXPECT_EQ(value_of(id, "p"), "hunter2");
}

// A chooser that comes late for a click is not shown once the user has typed at the page after
// that click, even when the user has clicked again since: the chooser would open over what was
// typed. A chooser for the later click still comes.
TEST_F(PagesReportsTest, ALateChooserOfAClickTheUserTypedAfterIsNotShown) {
  const std::string id = open_login();
  focus_field(id, "u");
  ASSERT_TRUE(spin_until([&] { return chooser_shown(); }));
  user_key_in_window(window_of(id), GDK_KEY_Escape);
  ASSERT_FALSE(chooser_shown());
  const double clicked = static_cast<double>(g_get_real_time()) / 1000;
  user_key_in_window(window_of(id), GDK_KEY_g);
  const Json box = box_of(id, "u");
  user_gesture(tab_view(id), box[0].get<double>() + 60, box[1].get<double>() + 12);
  const auto items = browser::login_menu_items(9, Json::array({Json{{"id", "item-1"}, {"title", "Site"}}}));
  const browser::PageRect field{box[0].get<double>(), box[1].get<double>(), box[2].get<double>(),
                                box[3].get<double>()};
  // The first click's chooser, late: refused.
  const Status late = menus->popup_menu_at("main", id, field, items, browser::MenuArming::AfterAMoment,
                                           browser::MenuTheme::Light, clicked);
  ASSERT_FALSE(late);
  EXPECT_NE(late.message().find("a key was pressed"), std::string::npos);
  EXPECT_FALSE(chooser_shown());
  // The second click's own chooser: shown.
  const double again = static_cast<double>(g_get_real_time()) / 1000;
  EXPECT_TRUE(menus->popup_menu_at("main", id, field, items, browser::MenuArming::AfterAMoment,
                                   browser::MenuTheme::Light, again));
  EXPECT_TRUE(chooser_shown());
  user_key_in_window(window_of(id), GDK_KEY_Escape);
}

// A form still fading in when the user clicks into it is judged as it will be drawn once the fade
// is over: the chooser comes then. The click comes as the fade begins, when the field is not yet
// to be seen.
TEST_F(PagesReportsTest, AFieldStillFadingInGetsTheChooserOnceItIsDrawn) {
  const std::string id = open_login();
  const std::size_t before = vault.candidate_count();
  const Json box = box_of(id, "u");
  page_js(id,
          "document.getElementById('f').animate([{opacity: 0}, {opacity: 1}], "
          "{duration: 1200, fill: 'both'}); return 1;");
  user_gesture(tab_view(id), box[0].get<double>() + 20, box[1].get<double>() + 12);
  ASSERT_TRUE(spin_until([&] { return vault.candidate_count() > before; }));
  ASSERT_TRUE(spin_until([&] { return chooser_shown(); }));
  EXPECT_EQ(page_js(id, "return document.getAnimations().map((a) => a.playState);"),
            Json({"finished"}));
}

// While another program holds the display's pointer, GTK keeps a context menu down without a
// word (the menu takes the pointer and the keyboard): the browser must not take it for shown.
// The login chooser takes neither, so it shows all the same (the window keeps its keyboard, which
// the chooser needs), and once the display is free the user's keys reach it.
TEST_F(PagesReportsTest, AnotherProgramsHoldKeepsTheContextMenuDownButNotTheChooser) {
  const std::string id = open_login();
  const auto choice_pending = [&] {
    return app->state<browser::BrowserState>().login_choice.with(
        [](const std::optional<browser::LoginChoice>& shown) { return shown.has_value(); });
  };
  // The window has the keyboard as a desktop gives it, not only while the pointer is over it.
  app->gtk_shell()->focus_window("main");
  ASSERT_TRUE(spin_until([&] { return app->gtk_shell()->is_focused("main"); }));
  {
    OtherProgramsGrab other(GDK_SEAT_CAPABILITY_ALL_POINTING);
    ASSERT_TRUE(other.held());
    EXPECT_FALSE(menus->popup_menu("main", {{"copy", "Copy"}}, browser::MenuTheme::Light));
    EXPECT_EQ(menus->shown_menu(), nullptr);
    focus_field(id, "u");
    ASSERT_TRUE(spin_until([&] { return chooser_shown(); }));
    EXPECT_TRUE(choice_pending());
  }
  choose_first_entry(id);
  ASSERT_TRUE(spin_until([&] { return value_of(id, "p") == "hunter2"; }));
  EXPECT_FALSE(choice_pending());
}

// With the chooser up, the page keeps the keyboard: the keys the user types at the field go into
// it, in order, and close the chooser; the keys that move through the chooser never reach the
// page; Escape closes it and reaches nothing. The page is never told it lost the focus.
TEST_F(PagesReportsTest, WithTheChooserUpThePageKeepsItsFocusAndTheTypedKeys) {
  const std::string id = open_login();
  page_js(id,
          "window.__heard = []; const u = document.getElementById('u'); "
          "addEventListener('blur', (e) => e.target === window && __heard.push('blur'), true); "
          "u.addEventListener('focusout', () => __heard.push('focusout')); "
          "u.addEventListener('keydown', (e) => __heard.push('key ' + e.key)); return 1;");
  const auto heard_in_page = [&] { return page_js(id, "return __heard;"); };
  focus_field(id, "u");
  ASSERT_TRUE(spin_until([&] { return chooser_shown(); }));
  user_key_in_window(window_of(id), GDK_KEY_Down);
  EXPECT_EQ(menus->chooser_highlight(), std::optional<std::size_t>(0));
  user_key_in_window(window_of(id), GDK_KEY_Up);
  EXPECT_EQ(menus->chooser_highlight(), std::optional<std::size_t>(0));
  for (guint key : {GDK_KEY_g, GDK_KEY_r, GDK_KEY_a}) user_key_in_window(window_of(id), key);
  ASSERT_TRUE(spin_until([&] { return value_of(id, "u") == "gra"; })) << value_of(id, "u");
  EXPECT_FALSE(chooser_shown());
  EXPECT_EQ(heard_in_page(), Json({"key g", "key r", "key a"}));

  // Opened again by the user's click, and closed with Escape: the page hears nothing of it.
  focus_field(id, "u", 150);
  ASSERT_TRUE(spin_until([&] { return chooser_shown(); }));
  user_key_in_window(window_of(id), GDK_KEY_Escape);
  EXPECT_FALSE(chooser_shown());
  user_key_in_window(window_of(id), GDK_KEY_c);
  ASSERT_TRUE(spin_until([&] { return value_of(id, "u") == "grac"; })) << value_of(id, "u");
  EXPECT_EQ(heard_in_page(), Json({"key g", "key r", "key a", "key c"}));
  EXPECT_EQ(vault.fill_count(), 0u);
}

// With the chooser up, a click anywhere but its field reaches what it was made on (here a box
// for notes below the form), which takes the focus and the typing, and the chooser goes; a click
// on the field the chooser is for reaches the field and leaves a chooser there.
TEST_F(PagesReportsTest, WithTheChooserUpAClickReachesWhatItIsMadeOn) {
  const std::string id = open_login();
  page_js(id,
          "document.body.insertAdjacentHTML('beforeend', '<textarea id=q style=\"display:block;"
          "margin:20px;width:220px;height:40px\"></textarea>'); window.__heard = []; "
          "addEventListener('mousedown', (e) => e.isTrusted && __heard.push(e.target.id), true); "
          "return 1;");
  focus_field(id, "u");
  ASSERT_TRUE(spin_until([&] { return chooser_shown(); }));
  // The click on the field asks again, and the chooser that answers replaces the one up.
  const std::uint64_t shown = menus->choosers_shown();
  const Json user = box_of(id, "u");
  click_in_window(id, user[0].get<double>() + 150, user[1].get<double>() + 12);
  ASSERT_TRUE(spin_until([&] { return page_js(id, "return __heard.length;") == Json(2); }));
  EXPECT_TRUE(chooser_shown());
  ASSERT_TRUE(spin_until([&] { return menus->choosers_shown() > shown; }));
  const Json notes = box_of(id, "q");
  click_in_window(id, notes[0].get<double>() + 30, notes[1].get<double>() + 12);
  ASSERT_TRUE(
      spin_until([&] { return page_js(id, "return document.activeElement.id;") == Json("q"); }));
  EXPECT_FALSE(chooser_shown());
  EXPECT_EQ(page_js(id, "return __heard;"), Json({"u", "u", "q"}));
  user_key_in_window(window_of(id), GDK_KEY_x);
  ASSERT_TRUE(spin_until([&] { return value_of(id, "q") == "x"; }));
}

// The chooser wears the theme the window's interface last told, as the menus do, and shows the
// site's text as typed: no markup, no mnemonic.
TEST_F(PagesReportsTest, TheChooserWearsTheWindowsThemeAndShowsTextAsText) {
  const std::string id = open_login();
  wait_for_told_theme("main");
  const auto lightness = [&] {
    GtkWidget* list = nullptr;
    gtk_container_forall(
        GTK_CONTAINER(menus->shown_chooser()),
        [](GtkWidget* child, gpointer out) {
          while (child && !GTK_IS_LIST_BOX(child) && GTK_IS_BIN(child)) {
            child = gtk_bin_get_child(GTK_BIN(child));
          }
          if (child && GTK_IS_LIST_BOX(child)) *static_cast<GtkWidget**>(out) = child;
        },
        &list);
    if (!list) return -1.0;
    GtkStyleContext* style = gtk_widget_get_style_context(list);
    GdkRGBA* color = nullptr;
    gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &color,
                          nullptr);
    if (!color) return -1.0;
    const double light = 0.2126 * color->red + 0.7152 * color->green + 0.0722 * color->blue;
    gdk_rgba_free(color);
    return light;
  };
  double across = 10;
  for (const auto theme : {browser::MenuTheme::Dark, browser::MenuTheme::Light}) {
    app->state<browser::BrowserState>().window_themes.with(
        [&](auto& themes) { themes.insert_or_assign("main", theme); });
    focus_field(id, "u", across += 40);
    ASSERT_TRUE(spin_until([&] { return chooser_shown(); }));
    if (theme == browser::MenuTheme::Dark) {
      EXPECT_LT(lightness(), 0.35);
    } else {
      EXPECT_GT(lightness(), 0.7);
    }
    user_key_in_window(window_of(id), GDK_KEY_Escape);
    EXPECT_FALSE(chooser_shown());
  }

  // Entries are a site's text.
  const auto title = std::string("<b>_Test</b> &amp; site");
  browser::PageCandidates candidates;
  candidates.items.push_back(Json{{"id", "item-1"}, {"title", title}, {"username", "_ada"}});
  EXPECT_EQ(browser::login_menu_items(7, candidates.items).at(0).label, "_ada \u2014 " + title);
  ASSERT_TRUE(menus->popup_menu_at("main", id, {20, 20, 220, 24},
                                   browser::login_menu_items(7, candidates.items),
                                   browser::MenuArming::AfterAMoment, browser::MenuTheme::Light,
                                   0));
  EXPECT_EQ(chooser_entries(), std::vector<std::string>{"_ada \u2014 " + title});
  user_key_in_window(window_of(id), GDK_KEY_Escape);
}

TEST_F(PagesReportsTest, AFillAnswersOneRequestOnceInADocumentOfItsOrigin) {
  const std::string id = open_login();
  note_reports(id);
  focus_field(id, "p");
  ASSERT_TRUE(spin_until([&] { return last_ask(id) != 0; }));
  const std::uint32_t ask = last_ask(id);
  const std::string origin = *browser::address_origin(server.url("/login"));
  // The document changed to another site between the check and the fill: nothing is filled.
  EXPECT_EQ(tools_js(id, browser::fill_script(ask, "ada", "pw", "http://127.0.0.9:1")), "false");
  // An answer to another request fills nothing.
  EXPECT_EQ(tools_js(id, browser::fill_script(ask + 1, "ada", "pw", origin)), "false");
  EXPECT_EQ(value_of(id, "u"), "");
  EXPECT_EQ(tools_js(id, browser::fill_script(ask, "ada", "pw", origin)), "true");
  EXPECT_EQ(value_of(id, "u"), "ada");
  EXPECT_EQ(value_of(id, "p"), "pw");
  // Once only.
  page_js(id, "document.getElementById('p').value = ''; return 1;");
  EXPECT_EQ(tools_js(id, browser::fill_script(ask, "ada", "again", origin)), "false");
  EXPECT_EQ(value_of(id, "p"), "");

  // A password goes only into a password field, whatever the page made of it since.
  focus_field(id, "u");
  ASSERT_TRUE(spin_until([&] { return last_ask(id) != ask; }));
  page_js(id, "document.getElementById('p').type = 'text'; return 1;");
  EXPECT_EQ(tools_js(id, browser::fill_script(last_ask(id), std::nullopt, "pw", origin)), "false");
  EXPECT_EQ(value_of(id, "p"), "");
}

// Locked, or with no vault at all, the user's click at a login field shows nothing: neither the
// chooser nor anything drawn over the form, whose next field the user clicks.
TEST_F(PagesReportsTest, ALockedVaultShowsNothingAtTheField) {
  vault.locked = true;
  const std::string id = open_login();
  focus_field(id, "u");
  spin_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(chooser_shown());
  EXPECT_FALSE(drawn_in_page(id));
}

// A save is offered only for a submit the user's own click or key made (the save-offer journey
// clicks for real): a page that fills its form and submits it by script raises nothing.
TEST_F(PagesReportsTest, APagesOwnSubmitRaisesNoSaveOffer) {
  listen("main", "password-save-offer");
  const std::string id = open_login();
  page_js(id,
          "document.getElementById('u').value = 'grace'; document.getElementById('p').value = "
          "'s3cret pass'; document.getElementById('f').requestSubmit(); return 1;");
  const auto shown = [&] {
    auto tabs = invoke("main", "get_tabs", Json::object());
    if (!tabs) return std::string();
    for (const auto& tab : *tabs) {
      if (tab.value("id", "") == id) return tab.value("url", "");
    }
    return std::string();
  };
  // The form was sent: the page it led to is shown.
  ASSERT_TRUE(spin_until([&] { return shown() == server.url("/page/welcome"); }));
  spin_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(heard("main", "password-save-offer").empty());
}

TEST_F(PagesReportsTest, TheTabTakesThePagesIconAsASmallImage) {
  server.set_file("/red.png", "image/png", png_icon(1, 0, 0));
  server.set_page("/icon", "<!doctype html><title>icon</title><link rel=icon href=/red.png><p>x");
  listen("main", "tabs-changed");
  const std::string id = open_tab("main", server.url("/icon"));
  ASSERT_TRUE(spin_until([&] { return tab(id).favicon.has_value(); }));
  const std::string icon = *tab(id).favicon;
  const std::string prefix = "data:image/png;base64,";
  ASSERT_EQ(icon.rfind(prefix, 0), 0u) << icon.substr(0, 40);
  gsize length = 0;
  guchar* bytes = g_base64_decode(icon.c_str() + prefix.size(), &length);
  struct Reader {
    const guchar* at;
    gsize left;
  } reader{bytes, length};
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(
      [](void* r, unsigned char* out, unsigned int n) {
        auto* rd = static_cast<Reader*>(r);
        if (n > rd->left) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(out, rd->at, n);
        rd->at += n;
        rd->left -= n;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  g_free(bytes);
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_LE(cairo_image_surface_get_width(image), 32);
  cairo_surface_flush(image);
  const auto* pixel = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(image));
  EXPECT_EQ(pixel[0], 0xFFFF0000u);  // opaque red, ARGB
  cairo_surface_destroy(image);
  ASSERT_TRUE(spin_until([&] {
    const Json lists = heard("main", "tabs-changed");
    return !lists.empty() && lists.back().at(0).at("favicon") == icon;
  }));

  // The tab follows its page: another page with the same icon keeps it, a page with another
  // icon takes that one, and a page without an icon keeps the fallback.
  server.set_file("/blue.png", "image/png", png_icon(0, 0, 1));
  server.set_page("/same", "<!doctype html><title>same</title><link rel=icon href=/red.png><p>x");
  server.set_page("/blue", "<!doctype html><title>blue</title><link rel=icon href=/blue.png><p>x");
  server.set_page("/plain", "<!doctype html><title>plain</title><p>x");
  const auto go = [&](const std::string& path, const std::string& title) {
    page_js(id, "location.href = " + Json(server.url(path)).dump() + "; return 1;");
    EXPECT_TRUE(wait_for_title(id, title));
  };
  go("/same", "same");
  EXPECT_TRUE(spin_until([&] { return !tab(id).loading && tab(id).favicon == icon; }));
  go("/blue", "blue");
  EXPECT_TRUE(spin_until([&] { return tab(id).favicon && *tab(id).favicon != icon; }));
  go("/same", "same");
  EXPECT_TRUE(spin_until([&] { return !tab(id).loading && tab(id).favicon == icon; }));
  go("/plain", "plain");
  EXPECT_TRUE(spin_until([&] { return !tab(id).loading && !tab(id).favicon; }));
}

}  // namespace
}  // namespace tov::testing
