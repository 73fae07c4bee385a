// Medians of find in page on a large document, as the find commands send it: the first search
// (which builds the text index), a search on the built index, a step to the next match, and a
// search capped at 5000 matches; each from the script's post to its answer.

#include <cstdio>
#include <string>
#include <vector>

#include "browser/page_tools/find_in_page.h"
#include "browser/page_tools/find_script.h"
#include "browser/page_tools/page_tools_host.h"
#include "support/web_view.h"

namespace {

using tov::bench::Clock;

// Evaluates in the browser's script world and answers the value as JSON text.
std::optional<std::string> ask(WebKitWebView* view, const std::string& script) {
  // A separate flag marks the end, because a script that fails also ends the wait, with the text
  // left empty.
  struct Out {
    bool done = false;
    std::optional<std::string> text;
  } out;
  // Must be the world that main injects the find script into: script worlds don't share their
  // globals, so from another one the find functions could not be reached.
  const std::string world(tov::browser::kToolsWorld);
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, world.c_str(), nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Out*>(data);
        // Null when the script throws. The error is dropped and the caller sees an empty optional.
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value) {
          char* json = jsc_value_to_json(value, 0);
          // A value with no JSON form, such as undefined, gives null here and leaves the text
          // empty.
          if (json) out->text = json;
          g_free(json);
          g_object_unref(value);
        }
        out->done = true;
      },
      &out);
  tov::bench::spin_until([&] { return out.done; }, std::chrono::seconds(30), 0);
  return out.text;
}

// The time the page itself spends on the operation (1 ms resolution in this engine).
double page_ms(WebKitWebView* view, const std::string& script) {
  // The script becomes a statement between two clock readings, so its own value is dropped and the
  // elapsed time is the answer. Work it puts off until later isn't counted. No answer gives -1.
  auto text = ask(
      view, "(function(){var t=performance.now();" + script + ";return performance.now()-t;})()");
  return text ? std::stod(*text) : -1;
}

// Wall time as the native side sees it: it includes the trip to the web process and back as well
// as the script's own work. The answer pointer may be null when the caller needs just the time.
double time_ms(WebKitWebView* view, const std::string& script, std::string* answer) {
  const auto start = Clock::now();
  auto text = ask(view, script);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (answer) *answer = text.value_or("<none>");
  return ms;
}

}  // namespace

int main() {
  using namespace tov::browser;
  if (!tov::bench::start_gui_bench("find-bench")) return 1;

  // 4000 paragraphs of about 60 words, some of them inside inline elements: about 1.4 MB.
  std::string html = "<!doctype html><title>long</title><body>";
  // The text fixes the match counts. "haystack" stands once in a paragraph, so 4000 matches, below
  // the cap; "the" stands twice, so 8000, above it; "zebra3" stands where p % 7 is 3 (3, 10, 17
  // and so on), 571 times.
  for (int p = 0; p < 4000; ++p) {
    html += "<p>Paragraph " + std::to_string(p) +
            " tells <b>the</b> story of a needle in a haystack, with the usual words that "
            "fill a page of text about nothing in particular, and one rare word: zebra" +
            std::to_string(p % 7) + ". It goes on for a while, as paragraphs do.</p>";
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Injected at document start, so it has to be added before the page is loaded below; a page
  // already loaded would not get it.
  WebKitUserScript* script =
      webkit_user_script_new_for_world(find_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                       std::string(kToolsWorld).c_str(), nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The content manager can be set only while the view is constructed, hence g_object_new with the
  // property.
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  // Gives the view a real size and lets it be shown without a window on the screen.
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  bool loaded = false;
  // Connected before the load starts, so the finished event can't be missed.
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                     if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(d) = true;
                   }),
                   &loaded);
  webkit_web_view_load_html(view, html.c_str(), "http://bench.invalid/");
  if (!tov::bench::spin_until([&] { return loaded; }, std::chrono::seconds(60))) return 1;

  const auto search = [](const std::string& q) {
    return find_op_script(FindOp{FindOp::Kind::Search, q, false});
  };
  std::string answer;
  std::vector<double> first, built, step, capped, empty, in_first, in_built, in_step, in_capped;
  for (int run = 0; run < 9; ++run) {
    // A change of the document marks the index stale, so the next search builds it again.
    ask(view, "document.body.appendChild(document.createTextNode(' '));0");
    tov::bench::spin_until([] { return false; }, std::chrono::seconds(0));
    // The first search after the change, so it pays for the index; the searches after it find the
    // index built. Putting another search before it would move that cost out of this figure.
    first.push_back(time_ms(view, search("zebra3"), &answer));
    built.push_back(time_ms(view, search("haystack"), nullptr));
    // Steps through the matches of the "haystack" search just above, so it has to follow that
    // search.
    step.push_back(time_ms(view, find_op_script(FindOp{FindOp::Kind::Next}), nullptr));
    capped.push_back(time_ms(view, search("the"), nullptr));
    // A script that does no work: what remains is the cost of the round trip, to set against the
    // figures above.
    empty.push_back(time_ms(view, "0", nullptr));
    // Changes the document again; otherwise the first search timed inside the page would find the
    // index already built by the searches above.
    ask(view, "document.body.appendChild(document.createTextNode(' '));0");
    in_first.push_back(page_ms(view, search("zebra3")));
    in_built.push_back(page_ms(view, search("haystack")));
    in_step.push_back(page_ms(view, find_op_script(FindOp{FindOp::Kind::Next})));
    in_capped.push_back(page_ms(view, search("the")));
  }
  std::printf(
      "find in a 4000-paragraph page (%zu KB): first search %.1f ms (index built), "
      "search %.1f ms (4000 matches), next %.2f ms, search capped at 5000 matches %.1f ms "
      "(medians of 9)\n",
      html.size() / 1024, tov::bench::median(first), tov::bench::median(built),
      tov::bench::median(step), tov::bench::median(capped));
  std::printf("an empty script's round trip right after: %.2f ms (the page is still drawing)\n",
              tov::bench::median(empty));
  std::printf(
      "inside the page: first search %.0f ms, search %.0f ms, next %.0f ms, capped search "
      "%.0f ms\n",
      tov::bench::median(in_first), tov::bench::median(in_built), tov::bench::median(in_step),
      tov::bench::median(in_capped));
  // The answer of the last run's "zebra3" search, printed so that a reader can see the search
  // found something and the times aren't those of a failing script.
  std::printf("first answer: %s\n", answer.c_str());
  // Destroying the window takes the view with it; the content manager's reference from its
  // creation is still held here and is given back separately.
  gtk_widget_destroy(window);
  g_object_unref(content);
  return 0;
}
