#include "store/dialog_answer.h"

#include <future>
#include <memory>
#include <utility>

namespace tov::store {

Result<std::optional<std::string>> await_dialog(App& app, DialogRequest request,
                                                std::string_view closed_text) {
  Shell* shell = app.shell();
  if (!shell) return make_error(std::string(closed_text));

  std::future<std::optional<std::string>> answer;
  {
    auto channel = std::make_shared<std::promise<std::optional<std::string>>>();
    answer = channel->get_future();
    app.post_main([shell, request = std::move(request), channel = std::move(channel)]() mutable {
      shell->show_dialog(request, [channel](std::optional<std::string> path) {
        try {
          channel->set_value(std::move(path));
        } catch (const std::future_error&) {
          // A second answer from the dialog is ignored.
        }
      });
    });
  }
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return make_error(std::string(closed_text));
  }
}

}  // namespace tov::store
