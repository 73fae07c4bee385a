/*
 * Makes sure that a dialog request ends in one answer: the shell's first reply, or an error when
 * there is no shell or the dialog is dropped.
 */
#include "store/dialog_answer.h"

#include <memory>
#include <utility>

namespace tov::store {

namespace {

// The dialog's first answer, handed on as a task; dropped unanswered, the closed text.
class FirstDialogAnswer {
 public:
  FirstDialogAnswer(App& app, std::string closed_text, std::function<void(DialogAnswer)> then)
      : m_app(app), m_closed_text(std::move(closed_text)), m_then(std::move(then)) {}
  // Runs when the last owner lets go, which covers a dialog that never called back.
  ~FirstDialogAnswer() {
    if (!m_answered) hand_on(make_error(m_closed_text));
  }
  FirstDialogAnswer(const FirstDialogAnswer&) = delete;
  FirstDialogAnswer& operator=(const FirstDialogAnswer&) = delete;

  void answer(std::optional<std::string> path) {
    if (!m_answered) hand_on(std::move(path));
  }

 private:
  void hand_on(DialogAnswer answer) {
    m_answered = true;
    // The task gets its own copy of the callback, because this object may be gone before it runs.
    m_app.spawn_task([then = m_then, answer = std::move(answer)] { then(answer); });
  }

  App& m_app;
  std::string m_closed_text;
  std::function<void(DialogAnswer)> m_then;
  bool m_answered = false;  // only the main thread answers; the last owner drops it
};

}  // namespace

void when_dialog_answers(App& app, DialogRequest request, std::string closed_text,
                         std::function<void(DialogAnswer)> then) {
  Shell* shell = app.shell();
  // Here the callback runs directly, before this function returns, and not as a task.
  if (!shell) return then(make_error(closed_text));
  // Shared by the posted work and the dialog's callback, so dropping either one early does not
  // count as closing.
  auto first = std::make_shared<FirstDialogAnswer>(app, std::move(closed_text), std::move(then));
  app.post_main([shell, request = std::move(request), first = std::move(first)]() mutable {
    shell->show_dialog(
        request, [first](std::optional<std::string> path) { first->answer(std::move(path)); });
  });
}

}  // namespace tov::store
