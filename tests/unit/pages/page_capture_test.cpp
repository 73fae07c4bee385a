#include "browser/page_tools/page_capture.h"

#include <gtest/gtest.h>

#include "browser/page_tools/save_folder.h"
#include "browser/tabs/tab_close.h"
#include "unit/pages/fake_page_tools.h"
#include "unit/pages/page_fixture.h"

namespace tov::browser::testing {
namespace {

// The capture script's answer: a JSON string holding the JSON of {html, title}.
std::string capture_answer(const std::string& html, const std::string& title) {
  return Json(Json({{"html", html}, {"title", title}}).dump()).dump();
}

TEST(SavedPage, TheTitleIsEscapedForItsComment) {
  EXPECT_EQ(escape_saved_title("a--b<c&d"), "a&#45;&#45;b&lt;c&amp;d");
  EXPECT_EQ(escape_saved_title("--->"), "&#45;&#45;-&gt;");
  EXPECT_EQ(saved_page_document("T", "<html><body>x</body></html>"),
            "<!DOCTYPE html>\n<!-- Saved by Tovrelin from the live page. -->\n"
            "<!-- Title: T -->\n<html><body>x</body></html>");
}

TEST(SavedPage, TheProposedFileName) {
  struct Case {
    std::string title;
    std::string name;
  };
  const std::string hundred(100, 'x');
  for (const Case& c : std::vector<Case>{
           {"Report: Q1/Q2?", "Report  Q1 Q2.html"},
           {"a<b>c\"d\\e|f*g", "a b c d e f g.html"},
           {"tab\there\x7f"
            "end",
            "tab here end.html"},
           {"ctrl\u0085char", "ctrl char.html"},
           {"...", "saved page.html"},
           {"   ", "saved page.html"},
           {"", "saved page.html"},
           {"Trailing dots. . .", "Trailing dots..html"},
           {"end.  ", "end.html"},
           {hundred, std::string(80, 'x') + ".html"},
           {std::string(79, 'y') + ".z", std::string(79, 'y') + ".html"},
           {std::string(90, 'e') + "é", std::string(80, 'e') + ".html"},
           {std::string(79, 'e') + "ééé", std::string(79, 'e') + "é.html"},
       }) {
    EXPECT_EQ(default_save_name(c.title), c.name) << c.title;
  }
}

TEST(SavedPage, TheCaptureAnswerIsReadStrictlyAndTheSizeBounded) {
  EXPECT_EQ(*document_from_capture(capture_answer("<html>x</html>", "a--b")),
            saved_page_document("a--b", "<html>x</html>"));
  const std::string limit(kMaxPageSourceBytes, 'x');
  EXPECT_TRUE(document_from_capture(capture_answer(limit, "")).ok());
  EXPECT_EQ(document_from_capture(capture_answer(limit + "x", "")).message(),
            "this page is too large to save (4 MB of source)");
  EXPECT_EQ(document_from_capture(capture_answer(std::string(5 * 1024 * 1024, 'x'), "")).message(),
            "this page is too large to save (5 MB of source)");
  EXPECT_EQ(document_from_capture(capture_answer(" \n\t ", "t")).message(),
            "there is nothing on this page to save");
  for (const std::string& bad :
       {std::string("null"), std::string(R"({"html":"x","title":""})"),
        Json(R"({"html":"x"})").dump(), Json(R"({"html":"x","title":1})").dump(),
        Json(R"({"html":"x","html":"y","title":""})").dump(), std::string("\"{\"")}) {
    EXPECT_EQ(document_from_capture(bad).message(), "the page did not answer") << bad;
  }
}

class PageCaptureTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    register_page_capture_commands(table);
    app.manage<PageToolsHost>(tools);
  }
  CommandResult run(const std::string& name, Json args = Json::object()) {
    const CommandEntry* entry = table.find(name);
    Call call{app, name, std::move(args), false, {"main", "main"}};
    if (!entry->later) return entry->handler(call);
    std::optional<CommandResult> answer;
    start(name, [&](CommandResult r) { answer = std::move(r); });
    if (!answer) return make_error(name + " did not answer");
    return *answer;
  }
  // Starts a command answered later; `reply` gets its answer whenever it comes.
  void start(const std::string& name, Reply reply) {
    Call call{app, name, Json::object(), false, {"main", "main"}};
    table.find(name)->later(call, std::move(reply));
  }

  CommandTable table;
  std::shared_ptr<FakePageTools> tools = std::make_shared<FakePageTools>();
};

TEST_F(PageCaptureTest, NothingIsCapturedFromTheBrowsersOwnPages) {
  EXPECT_EQ(run("save_page").message(), "this page has no document");
  open_tab("tovrelin://newtab");
  EXPECT_EQ(run("save_page").message(), "this page has no document");
  EXPECT_EQ(run("view_source").message(), "this page has no document");
  EXPECT_TRUE(tools->save_requests.empty());
  EXPECT_EQ(tabs().size(), 1u);
}

TEST_F(PageCaptureTest, SavePageWritesTheDocumentWhereTheUserChose) {
  const std::string id = open_tab("https://a.example/report");
  state().windows.with(
      [&](auto& w) { find_tab(window_record(w, "main").tabs, id)->title = "Q1: sums"; });
  store->set_download_dir((m_dir / "downloads").string());
  std::filesystem::create_directories(m_dir / "downloads");
  const auto target = m_dir / "out.html";
  tools->answers = {capture_answer("<html>hi</html>", "Q1"),
                    capture_answer("<html>hi</html>", "Q1")};
  tools->save_answer = SaveChoice{target.string()};
  EXPECT_EQ(*run("save_page"), Json(target.string()));
  EXPECT_EQ(read_file(target), saved_page_document("Q1", "<html>hi</html>"));
  ASSERT_EQ(tools->save_requests.size(), 1u);
  const SaveFileRequest& asked = tools->save_requests[0];
  EXPECT_EQ(asked.file_name, "Q1  sums.html");
  EXPECT_EQ(asked.start_folder, (m_dir / "downloads").string());
  EXPECT_EQ(asked.filter_name, "Web page");
  EXPECT_EQ(asked.extensions, (std::vector<std::string>{"html", "htm"}));

  tools->save_answer = SaveChoice{};  // cancelled
  std::filesystem::remove(target);
  EXPECT_TRUE(run("save_page")->is_null());
  EXPECT_FALSE(std::filesystem::exists(target));
  tools->answers = {capture_answer("<html>hi</html>", "Q1")};
  tools->save_answer.reset();
  EXPECT_EQ(run("save_page").message(), "the file dialog closed without an answer");
}

// The dialog never opens in the folder the browser happened to be started from.
TEST_F(PageCaptureTest, TheSaveDialogOpensInTheDownloadFolderOrWhereAPageWasLastSaved) {
  open_tab("https://a.example/report");
  const std::string page = capture_answer("<html>hi</html>", "Q1");
  tools->default_answer = page;
  auto asked_folder = [&] {
    tools->save_answer = SaveChoice{};  // the user closes the dialog
    EXPECT_TRUE(run("save_page")->is_null());
    return tools->save_requests.back().start_folder;
  };

  // No folder set: where downloads go by default, a folder that is there.
  const std::string first = asked_folder();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front(), '/');
  EXPECT_TRUE(std::filesystem::is_directory(first)) << first;

  // A download folder set but gone is passed over; one that is there is taken.
  store->set_download_dir((m_dir / "gone").string());
  EXPECT_EQ(asked_folder(), first);
  std::filesystem::create_directories(m_dir / "downloads");
  store->set_download_dir((m_dir / "downloads").string());
  EXPECT_EQ(asked_folder(), (m_dir / "downloads").string());

  // Once a page was saved somewhere, the next dialog opens there, until that folder goes.
  std::filesystem::create_directories(m_dir / "pages");
  tools->save_answer = SaveChoice{(m_dir / "pages" / "out.html").string()};
  ASSERT_TRUE(run("save_page").ok());
  EXPECT_EQ(asked_folder(), (m_dir / "pages").string());
  EXPECT_EQ(asked_folder(), (m_dir / "pages").string());
  std::filesystem::remove_all(m_dir / "pages");
  EXPECT_EQ(asked_folder(), (m_dir / "downloads").string());
}

TEST_F(PageCaptureTest, TheSaveFolderIsTheFirstCandidateThatIsAFolderThere) {
  std::ofstream(m_dir / "file") << "x";
  const std::string there = m_dir.string();
  EXPECT_EQ(first_usable_folder({std::nullopt, std::string(), std::string("relative"),
                                 (m_dir / "missing").string(), (m_dir / "file").string(), there}),
            there);
  EXPECT_EQ(first_usable_folder({std::nullopt, (m_dir / "missing").string()}), "");
}

// The save dialog answers when the user does, whatever the time. Saves asked again in the same
// window meanwhile stack no dialog and capture nothing: they bring the open one to the front
// and each gets the one answer, after a single write; the next save asks again.
TEST_F(PageCaptureTest, SavesAskedWhileTheDialogIsOpenShareItsAnswer) {
  open_tab("https://a.example/report");
  const auto target = m_dir / "shared.html";
  tools->default_answer = capture_answer("<html>first</html>", "First");
  tools->hold_save_dialog = true;
  struct Case {
    std::optional<SaveChoice> choice;  // none: the dialog ended without an answer
    CommandResult answer;
  };
  const Case cases[] = {
      {SaveChoice{target.string()}, Json(target.string())},
      {SaveChoice{}, Json(nullptr)},
      {std::nullopt, make_error("the file dialog closed without an answer")},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(target);
    tools->scripts.clear();
    tools->calls.clear();
    tools->save_requests.clear();
    tools->open_saves.clear();
    std::vector<CommandResult> answers;
    for (int i = 0; i < 3; ++i) start("save_page", [&](CommandResult r) { answers.push_back(r); });
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(tools->scripts.size(), 1u);
    ASSERT_EQ(tools->open_saves.size(), 1u);
    EXPECT_EQ(tools->calls, (std::vector<std::string>{"raise save main", "raise save main"}));

    // The page changes while the dialog is open: what was captured when it opened is saved.
    tools->default_answer = capture_answer("<html>second</html>", "Second");
    tools->open_saves[0](c.choice ? Result<SaveChoice>(*c.choice)
                                  : make_error("the file dialog closed without an answer"));
    ASSERT_EQ(answers.size(), 3u);
    for (const CommandResult& answer : answers) {
      EXPECT_EQ(answer.ok(), c.answer.ok());
      if (answer.ok()) {
        EXPECT_EQ(*answer, *c.answer);
      } else {
        EXPECT_EQ(answer.message(), c.answer.message());
      }
    }
    EXPECT_EQ(std::filesystem::exists(target), c.choice && c.choice->path);
    if (c.choice && c.choice->path) {
      EXPECT_EQ(read_file(target), saved_page_document("First", "<html>first</html>"));
    }

    // The save is over: the next one captures the page again and opens its own dialog.
    start("save_page", [&](CommandResult r) { answers.push_back(r); });
    EXPECT_EQ(tools->open_saves.size(), 2u);
    tools->open_saves[1](SaveChoice{});
    EXPECT_EQ(answers.size(), 4u);
    tools->default_answer = capture_answer("<html>first</html>", "First");
  }
}

TEST_F(PageCaptureTest, ViewSourceHoldsTheDocumentForItsTabUntilTheTabCloses) {
  open_tab("https://a.example/page");
  tools->answers = {capture_answer("<html>one</html>", "One")};
  auto opened = run("view_source");
  ASSERT_TRUE(opened.ok()) << opened.message();
  const std::string source_tab = (*opened)["id"].get<std::string>();
  EXPECT_EQ((*opened)["url"], "tovrelin//viewsource");
  EXPECT_EQ(active_tab(), source_tab);

  for (int i = 0; i < 2; ++i) {
    auto held = run("view_source_for", {{"tabId", source_tab}});
    EXPECT_EQ(held->dump(), Json({{"source", saved_page_document("One", "<html>one</html>")},
                                  {"from", "https://a.example/page"}})
                                .dump());
  }
  EXPECT_TRUE(run("view_source_for", {{"tabId", "tab-99"}})->is_null());
  // The view-source tab shows one of the browser's own pages: it has no document of its own.
  EXPECT_EQ(run("view_source").message(), "this page has no document");
  close_tab_core(app, source_tab);
  EXPECT_TRUE(run("view_source_for", {{"tabId", source_tab}})->is_null());
}

}  // namespace
}  // namespace tov::browser::testing
