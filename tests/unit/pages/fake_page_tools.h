#pragma once

// A display-free page tools host: scripts are recorded and answered as the test says, the
// inspector, full screen and the save dialog are flags and canned answers.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "browser/page_tools/page_tools_host.h"

namespace tov::browser::testing {

class FakePageTools : public PageToolsHost {
 public:
  enum class Answer { Now, Hold, Refuse };

  bool evaluate(std::string_view label, std::string script, ScriptAnswer done) override {
    scripts.emplace_back(std::string(label), script);
    if (answer_mode == Answer::Refuse) return false;
    if (answer_mode == Answer::Hold) {
      held.push_back(std::move(done));
      return true;
    }
    std::optional<std::string> text;
    if (auto own = answer_of ? answer_of(script) : std::nullopt) {
      text = *own;
    } else if (!answers.empty()) {
      text = answers.front();
      answers.erase(answers.begin());
    } else {
      text = default_answer;
    }
    done(std::move(text));
    return true;
  }
  Status print(std::string_view label) override {
    calls.push_back("print " + std::string(label));
    return ok_status();
  }
  std::optional<bool> inspector_open(std::string_view label) override {
    return inspectors.count(std::string(label)) > 0;
  }
  void set_inspector_open(std::string_view label, bool open) override {
    calls.push_back(std::string(open ? "inspect " : "uninspect ") + std::string(label));
    if (open) {
      inspectors.insert(std::string(label));
    } else {
      inspectors.erase(std::string(label));
    }
  }
  Result<bool> is_fullscreen(std::string_view label) override {
    return fullscreen.count(std::string(label)) > 0;
  }
  Status set_fullscreen(std::string_view label, bool on) override {
    if (on) {
      fullscreen.insert(std::string(label));
    } else {
      fullscreen.erase(std::string(label));
    }
    return ok_status();
  }
  // With `hold_save_dialog`, the dialog stays open until the test answers `open_saves`.
  void ask_save_path(const SaveFileRequest& request, SaveAnswer done) override {
    save_requests.push_back(request);
    if (hold_save_dialog) return open_saves.push_back(std::move(done));
    if (!save_answer) return done(make_error("the file dialog closed without an answer"));
    done(*save_answer);
  }
  void raise_save_dialog(std::string_view label) override {
    calls.push_back("raise save " + std::string(label));
  }

  Answer answer_mode = Answer::Now;
  // Answers a script of its own kind, when it gives one; the others are taken from `answers` in
  // order, then `default_answer`.
  std::function<std::optional<std::optional<std::string>>(const std::string& script)> answer_of;
  std::vector<std::optional<std::string>> answers;
  std::optional<std::string> default_answer = std::string("null");
  std::vector<std::pair<std::string, std::string>> scripts;
  std::vector<ScriptAnswer> held;
  std::vector<std::string> calls;
  std::set<std::string> inspectors;
  std::set<std::string> fullscreen;
  std::vector<SaveFileRequest> save_requests;
  std::optional<SaveChoice> save_answer = SaveChoice{};
  bool hold_save_dialog = false;
  std::vector<SaveAnswer> open_saves;
};

}  // namespace tov::browser::testing
