#pragma once

// Save page and view source. Both capture the live document of the calling window's active tab
// through a script in the page and turn it into the saved-page document: a doctype line, a
// comment naming the product, a comment with the escaped title, then the page's outer HTML.
// `save_page` writes it where the user chooses; `view_source` holds it for a new View Source
// tab, which reads it back with `view_source_for`.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/app.h"
#include "core/command.h"

namespace tov::browser {

// The largest outer HTML accepted (exactly this many bytes pass).
inline constexpr std::size_t kMaxPageSourceBytes = 4 * 1024 * 1024;

// The title made safe inside an HTML comment: & < > escaped, then every "--".
std::string escape_saved_title(std::string_view title);
std::string saved_page_document(std::string_view title, std::string_view html);
// The file name the save dialog proposes for a tab with this title.
std::string default_save_name(std::string_view title);
// The saved-page document from the capture script's answer (JSON text), or the error text.
Result<std::string> document_from_capture(std::string_view answer);

// The saved-page document of the window's active tab, or the error text; waits at most 1.5 s.
Result<std::string> capture_page(App& app, std::string_view window_label);
// The same of the page in the content view with the label.
Result<std::string> capture_view(App& app, std::string_view view_label);

// save_page, view_source, view_source_for.
void register_page_capture_commands(CommandTable& table);

}  // namespace tov::browser
