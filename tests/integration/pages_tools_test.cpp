// Page tools in real windows. Find in page: the find engine indexes a served page as the user
// sees it, counts, steps and paints matches, searches same-origin frames and leaves cross-origin
// ones alone, and an open find follows the page to its next load. Zoom reaches every page of the
// window, the inspector opens and closes, the window goes to full screen and back. The save and
// print dialogs answer from their responses, and one left open holds nothing up.

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "browser/page_tools/find_script.h"
#include "browser/page_tools/page_capture.h"
#include "browser/page_tools/page_tools_host.h"
#include "pages_fixture.h"

namespace tov::testing {
namespace {

constexpr const char* kFindPage = R"(<!doctype html><meta charset="utf-8"><title>find</title>
<p>endx</p><p>ystart</p>
<p>par<b>tial</b>ly</p>
<p>aaaa</p>
<div hidden>secretword</div><span aria-hidden="true">secretword</span>
<textarea>secretword</textarea><script>var s = "secretword";</script>
<p>zİ zi</p>
<p>smile 😀 here</p>
<iframe src="/find/same"></iframe>
<iframe id="cross"></iframe>
)";

class PagesToolsTest : public PagesFixture {
 protected:
  Json search(const std::string& query) {
    auto answer = invoke("main", "find_search", {{"query", query}, {"caseSensitive", false}});
    EXPECT_TRUE(answer) << answer.message();
    return answer ? *answer : Json();
  }
  Json step(const std::string& command) {
    auto answer = invoke("main", command);
    EXPECT_TRUE(answer) << answer.message();
    return answer ? *answer : Json();
  }
  // The texts of the painted matches in the highlight registry. The page's own scripts see the
  // registry as it stood when they first looked, so it is read from the engine's world.
  Json painted(const std::string& id, const std::string& name) {
    const std::string text = tools_js(
        id, "(function(){var h = CSS.highlights.get(" + Json(name).dump() +
                "); return h ? JSON.stringify(Array.from(h).map(r => r.toString())) : null;})()");
    Json parsed = Json::parse(text, nullptr, false);
    return parsed.is_string() ? Json::parse(parsed.get<std::string>(), nullptr, false) : parsed;
  }
  // Runs a script in the browser's own script world of the tab; its value as JSON text.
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
  // How many pixels of the page, as the window shows it, have the strong orange of the active
  // match. Read from the window itself: a snapshot of the page would draw it afresh.
  int active_pixels(const std::string& id) {
    GtkWidget* view = GTK_WIDGET(tab_view(id));
    GtkWidget* top = gtk_widget_get_toplevel(view);
    GtkAllocation area;
    gtk_widget_get_allocation(view, &area);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(view, top, 0, 0, &x, &y);
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(gtk_widget_get_window(top), x, y, area.width, area.height);
    if (!shot) return -1;
    const int channels = gdk_pixbuf_get_n_channels(shot);
    const int stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    int count = 0;
    for (int row = 0; row < gdk_pixbuf_get_height(shot); ++row) {
      for (int col = 0; col < gdk_pixbuf_get_width(shot); ++col) {
        const guchar* px = pixels + row * stride + col * channels;
        count += px[0] > 235 && px[1] > 90 && px[1] < 130 && px[2] < 40;  // #ff6d00
      }
    }
    g_object_unref(shot);
    return count;
  }
  PagesServer other;  // another port: another origin
};

TEST_F(PagesToolsTest, SearchesThePageAsTheUserSeesIt) {
  server.set_page("/find/page", kFindPage);
  server.set_page("/find/same", "<!doctype html><title>same</title><p>framedword</p>");
  other.set_page("/find/cross", "<!doctype html><title>cross</title><p>crossword</p>");
  const std::string id = open_tab("main", server.url("/find/page"));
  ASSERT_TRUE(wait_for_title(id, "find"));
  ASSERT_TRUE(run_js(tab_view(id), "document.getElementById('cross').src = " +
                                       Json(other.url("/find/cross")).dump() + "; return 1;"));
  ASSERT_TRUE(spin_until([&] { return other.requests("/find/cross") == 1; }));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));

  struct Case {
    const char* query;
    int count;
  };
  for (const Case& c : {Case{"xy", 0}, Case{"partially", 1}, Case{"aa", 2}, Case{"secretword", 0},
                        Case{"framedword", 1}, Case{"crossword", 0}, Case{"ZI", 2}, Case{"😀", 1}}) {
    const Json answer = search(c.query);
    EXPECT_EQ(answer["match_count"], c.count) << c.query;
    EXPECT_EQ(answer["support"], "supported") << c.query;
    EXPECT_EQ(answer["current_match"], c.count ? 1 : 0) << c.query;
  }

  // The dotted capital I folds to two characters; both matches are painted where they stand.
  search("zi");
  EXPECT_EQ(painted(id, "tovrelin-find-match"), Json({"zİ", "zi"}));
  EXPECT_EQ(painted(id, "tovrelin-find-active"), Json({"zİ"}));
  search("😀");
  EXPECT_EQ(painted(id, "tovrelin-find-match"), Json({"😀"}));

  // Steps wrap at both ends.
  search("aa");
  EXPECT_EQ(step("find_next")["current_match"], 2);
  EXPECT_EQ(step("find_next")["current_match"], 1);
  EXPECT_EQ(step("find_previous")["current_match"], 2);
  EXPECT_EQ(painted(id, "tovrelin-find-active"), Json({"aa"}));

  // The engine cannot be seen from the page's own scripts.
  auto visible = run_js(tab_view(id),
                        "return Object.getOwnPropertyNames(window).filter(n => "
                        "n.indexOf('__tovrelin_find_') === 0).length;");
  ASSERT_TRUE(visible) << visible.message();
  EXPECT_EQ(*visible, 0);

  // Only the current match is drawn as the active one: earlier ones are drawn plain again.
  ASSERT_TRUE(spin_until([&] { return active_pixels(id) > 0; }));
  search("xy");
  EXPECT_TRUE(spin_until([&] { return active_pixels(id) == 0; }, std::chrono::seconds(5)));
  search("aa");
  ASSERT_TRUE(spin_until([&] { return active_pixels(id) > 0; }));

  const Json closed = step("find_close");
  EXPECT_EQ(closed["open"], false);
  EXPECT_EQ(closed["query"], "");
  EXPECT_EQ(closed["match_count"], 0);
  EXPECT_EQ(painted(id, "tovrelin-find-match"), Json(nullptr));
  auto style = run_js(tab_view(id), "return !!document.getElementById('tovrelin-find-style');");
  EXPECT_EQ(*style, false);
  EXPECT_TRUE(spin_until([&] { return active_pixels(id) == 0; }, std::chrono::seconds(5)));
}

// A one-page PDF document that shows the word "Quarterly".
std::string pdf_with_word() {
  const std::string content = "BT /F1 24 Tf 20 100 Td (Quarterly) Tj ET";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    std::string number = std::to_string(offset);
    out += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// The engine's PDF viewer draws the document in a frame of another origin, out of the find
// engine's reach: find says it cannot search there, never that the document holds nothing.
TEST_F(PagesToolsTest, APdfDocumentIsNotSearchedAsIfItHeldNothing) {
  server.set_file("/find/report", "application/pdf", pdf_with_word());
  const std::string id = open_tab("main", server.url("/find/report"));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));
  const Json answer = search("Quarterly");
  EXPECT_EQ(answer.dump(), R"({"support":"pdf","query":"Quarterly","case_sensitive":false,)"
                           R"("match_count":0,"current_match":0,"open":true})");
  EXPECT_EQ(invoke("main", "find_next", Json::object())->at("support"), "pdf");

  // The same tab moving on to a page is searched again.
  server.set_page("/find/after", "<!doctype html><title>after</title><p>Quarterly</p>");
  ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/find/after")}}));
  ASSERT_TRUE(wait_for_title(id, "after"));
  const Json found = search("Quarterly");
  EXPECT_EQ(found["support"], "supported");
  EXPECT_EQ(found["match_count"], 1);
}

TEST_F(PagesToolsTest, AnOpenFindSearchesTheNextPageAndTellsTheInterface) {
  server.set_page("/find/first", "<!doctype html><title>first</title><p>word word</p>");
  server.set_page("/find/second", "<!doctype html><title>second</title><p>word word word</p>");
  const std::string id = open_tab("main", server.url("/find/first"));
  ASSERT_TRUE(wait_for_title(id, "first"));
  listen("main", "find-changed");
  EXPECT_EQ(search("word")["match_count"], 2);
  ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/find/second")}}));
  ASSERT_TRUE(spin_until([&] { return heard("main", "find-changed").size() == 1; }));
  const Json changed = heard("main", "find-changed")[0];
  EXPECT_EQ(changed["match_count"], 3);
  EXPECT_EQ(changed["open"], true);
  EXPECT_EQ(changed["query"], "word");

  // One of the browser's own pages has nothing to search.
  ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", "tovrelin://history"}}));
  const Json internal = search("word");
  EXPECT_EQ(internal["support"], "unsupported");
  EXPECT_EQ(internal["open"], true);
  EXPECT_EQ(internal["match_count"], 0);
}

TEST_F(PagesToolsTest, ZoomInspectorAndFullScreen) {
  const std::string first = open_tab("main", server.url("/page/one"));
  const std::string second = open_tab("main", server.url("/page/two"));
  ASSERT_TRUE(wait_for_title(second, "two"));
  for (double expected : {1.1, 1.21}) {
    auto zoom = invoke("main", "zoom_window", {{"direction", "in"}});
    ASSERT_TRUE(zoom) << zoom.message();
    EXPECT_DOUBLE_EQ(zoom->get<double>(), expected);
  }
  ASSERT_TRUE(spin_until([&] {
    return webkit_web_view_get_zoom_level(tab_view(first)) == 1.21 &&
           webkit_web_view_get_zoom_level(tab_view(second)) == 1.21;
  }));
  EXPECT_EQ(webkit_web_view_get_zoom_level(view("main")), 1.0);
  EXPECT_DOUBLE_EQ(invoke("main", "get_zoom")->get<double>(), 1.21);
  ASSERT_TRUE(invoke("main", "zoom_window", {{"direction", "reset"}}));
  ASSERT_TRUE(spin_until([&] { return webkit_web_view_get_zoom_level(tab_view(first)) == 1.0; }));

  auto& tools = app->state<browser::PageToolsHost>();
  ASSERT_TRUE(invoke("main", "toggle_devtools", {{"tabId", second}}));
  ASSERT_TRUE(spin_until([&] { return tools.inspector_open(second) == true; }));
  ASSERT_TRUE(spin_until([&] {
    return webkit_web_inspector_get_web_view(webkit_web_view_get_inspector(tab_view(second))) !=
           nullptr;
  }));
  ASSERT_TRUE(invoke("main", "toggle_devtools", {{"tabId", second}}));
  ASSERT_TRUE(spin_until([&] { return tools.inspector_open(second) == false; }));

  auto on = invoke("main", "toggle_fullscreen");
  ASSERT_TRUE(on) << on.message();
  EXPECT_EQ(*on, true);
  // Without a window manager the windowing layer never confirms: the asked-for state stands.
  EXPECT_EQ(*invoke("main", "toggle_fullscreen"), false);
  EXPECT_EQ(*invoke("main", "toggle_fullscreen"), true);
}

TEST_F(PagesToolsTest, ViewSourceHoldsTheLivePage) {
  server.set_page("/source/live",
                  "<!doctype html><title>a--b&lt;c</title><p id=x>served</p>"
                  "<script>document.getElementById('x').textContent = 'changed live';</script>");
  const std::string id = open_tab("main", server.url("/source/live"));
  ASSERT_TRUE(wait_for_title(id, "a--b<c"));

  // The capture waits for the page off the main thread, which keeps serving it meanwhile.
  auto captured =
      std::async(std::launch::async, [&] { return browser::capture_page(*app, "main"); });
  ASSERT_TRUE(spin_until(
      [&] { return captured.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  auto document = captured.get();
  ASSERT_TRUE(document) << document.message();
  EXPECT_EQ(document->rfind("<!DOCTYPE html>\n<!-- Saved by Tovrelin from the live page. -->\n"
                            "<!-- Title: a&#45;&#45;b&lt;c -->\n<html>",
                            0),
            0u)
      << *document;
  EXPECT_NE(document->find("changed live"), std::string::npos);

  auto opened = invoke("main", "view_source");
  ASSERT_TRUE(opened) << opened.message();
  const std::string source_tab = (*opened)["id"];
  auto held = invoke("main", "view_source_for", {{"tabId", source_tab}});
  ASSERT_TRUE(held) << held.message();
  EXPECT_EQ((*held)["from"], server.url("/source/live"));
  EXPECT_NE((*held)["source"].get<std::string>().find("changed live"), std::string::npos);
  auto again = invoke("main", "save_page");
  EXPECT_EQ(again.message(), "this page has no document");
}

// The file choosers open over the window (the native dialog's own when there is no portal).
std::vector<GtkFileChooser*> open_choosers(GtkWindow* over) {
  std::vector<GtkFileChooser*> found;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
        gtk_window_get_transient_for(GTK_WINDOW(l->data)) == over) {
      found.push_back(GTK_FILE_CHOOSER(l->data));
    }
  }
  g_list_free(windows);
  return found;
}

// A save dialog the user leaves open holds nothing up: saves asked again meanwhile (more than
// the browser has threads for waits) stack no other dialog, tabs open and navigate, and the
// page tools that wait on a page still answer. The user's answer saves the page once and
// answers every one of those saves with the file.
TEST_F(PagesToolsTest, ASaveDialogLeftOpenHoldsNothingUp) {
  server.set_page("/save/me", "<!doctype html><title>Keep me</title><p>kept text</p>");
  const std::string id = open_tab("main", server.url("/save/me"));
  ASSERT_TRUE(wait_for_title(id, "Keep me"));
  GtkWindow* window = app->gtk_shell()->gtk_window("main");
  const fs::path folder = temp_dir("saved");

  const int saves = 80;  // more than the pool for blocking calls has threads
  ASSERT_TRUE(js("main", "window.__saves = []; for (let i = 0; i < " + std::to_string(saves) +
                             "; ++i) { window.__saves.push(null); "
                             "window.__TOVRELIN__.invoke('save_page', {}).then("
                             "(v) => window.__saves[i] = {value: v}, "
                             "(e) => window.__saves[i] = {error: String(e?.message ?? e)}); } "
                             "return 1;"));
  ASSERT_TRUE(spin_until([&] { return !open_choosers(window).empty(); }));

  const std::string other = open_tab("main", server.url("/page/start"));
  ASSERT_FALSE(other.empty());
  auto navigated =
      invoke("main", "navigate_tab", {{"tabId", other}, {"url", server.url("/page/two")}});
  EXPECT_TRUE(navigated) << navigated.message();
  ASSERT_TRUE(wait_for_title(other, "two"));
  auto status = invoke("main", "find_status");
  EXPECT_TRUE(status) << status.message();
  EXPECT_EQ(open_choosers(window).size(), 1u);
  const auto pending = js("main", "return window.__saves.every((s) => s === null);");
  EXPECT_TRUE(pending && *pending == Json(true)) << "a save answered before the user did";

  GtkFileChooser* chooser = open_choosers(window).front();
  gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  gtk_file_chooser_set_current_name(chooser, "kept.html");
  const fs::path target = folder / "kept.html";
  ASSERT_TRUE(spin_until([&] {
    char* chosen = gtk_file_chooser_get_filename(chooser);
    const bool there = chosen && target == chosen;
    g_free(chosen);
    return there;
  }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);

  Json answers;
  ASSERT_TRUE(spin_until([&] {
    auto now = js("main", "return window.__saves;");
    answers = now ? *now : Json();
    return answers.is_array() &&
           std::all_of(answers.begin(), answers.end(), [](const Json& a) { return !a.is_null(); });
  })) << answers.dump();
  ASSERT_EQ(answers.size(), static_cast<std::size_t>(saves));
  for (const Json& answer : answers) EXPECT_EQ(answer, Json({{"value", target.string()}}));
  const std::string saved = file_text(target);
  EXPECT_EQ(saved.rfind("<!DOCTYPE html>\n<!-- Saved by Tovrelin from the live page. -->\n"
                        "<!-- Title: Keep me -->\n<html>",
                        0),
            0u)
      << saved;
  EXPECT_NE(saved.find("kept text"), std::string::npos);
  EXPECT_TRUE(open_choosers(window).empty());
}

// The print dialogs open over the window.
std::vector<GtkWindow*> print_dialogs(GtkWindow* over) {
  const GType type = g_type_from_name("GtkPrintUnixDialog");
  std::vector<GtkWindow*> found;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    if (type && G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) &&
        gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
        gtk_window_get_transient_for(GTK_WINDOW(l->data)) == over) {
      found.push_back(GTK_WINDOW(l->data));
    }
  }
  g_list_free(windows);
  return found;
}

// The print dialog answers from its response: while the user chooses, the main thread serves
// from its own loop, never from one inside the dialog, and a print asked again in the window
// opens no other dialog.
TEST_F(PagesToolsTest, ThePrintDialogRunsNoLoopOfItsOwn) {
  server.set_page("/print/me", "<!doctype html><title>Print me</title><p>printed</p>");
  const std::string id = open_tab("main", server.url("/print/me"));
  ASSERT_TRUE(wait_for_title(id, "Print me"));
  GtkWindow* window = app->gtk_shell()->gtk_window("main");
  // Work the main loop runs after the print: how deep in loops it runs.
  auto depth_after_print = [&] {
    auto printed = invoke("main", "print_tab", {{"tabId", id}});
    EXPECT_TRUE(printed) << printed.message();
    int depth = 0;
    g_idle_add(
        [](gpointer data) {
          *static_cast<int*>(data) = g_main_depth();
          return G_SOURCE_REMOVE;
        },
        &depth);
    EXPECT_TRUE(spin_until([&] { return depth != 0; }));
    return depth;
  };
  EXPECT_EQ(depth_after_print(), 1);
  ASSERT_EQ(print_dialogs(window).size(), 1u);
  EXPECT_EQ(depth_after_print(), 1);
  ASSERT_EQ(print_dialogs(window).size(), 1u);
  gtk_dialog_response(GTK_DIALOG(print_dialogs(window).front()), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spin_until([&] { return print_dialogs(window).empty(); }));

  // The user's answer prints the page: here to a file, on the printer the dialog chose.
  const fs::path target = fs::path(temp_dir("printed")) / "page.pdf";
  EXPECT_EQ(depth_after_print(), 1);
  ASSERT_EQ(print_dialogs(window).size(), 1u);
  GtkWindow* dialog = print_dialogs(window).front();
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  char* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  g_free(uri);
  g_object_set(dialog, "print-settings", settings, nullptr);
  g_object_unref(settings);
  ASSERT_TRUE(spin_until([&] {
    GObject* printer = nullptr;
    g_object_get(dialog, "selected-printer", &printer, nullptr);
    char* name = nullptr;
    if (printer) g_object_get(printer, "name", &name, nullptr);
    const bool chosen = name && std::string(name) == "Print to File";
    g_free(name);
    if (printer) g_object_unref(printer);
    return chosen;
  }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  ASSERT_TRUE(spin_until([&] { return file_text(target).rfind("%PDF", 0) == 0; }));
  EXPECT_TRUE(print_dialogs(window).empty());
}

}  // namespace
}  // namespace tov::testing
