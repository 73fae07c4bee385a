#pragma once

// The reports the page bridge sends from a tab's top document, read strictly: each is the JSON
// text of {kind, value}, and where the value is itself JSON it travels as a string inside that
// text. A report of an unknown kind, of another shape, or with a value longer than the bridge
// ever sends is no report at all. The page is hostile: nothing here trusts a text to be short,
// well formed or of the expected type.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "browser/common/menu_host.h"
#include "browser/model/browser_state.h"

namespace tov::browser {

// The longest report text taken at all (the autofill list of 64 fields is the largest).
inline constexpr std::size_t kMaxReportBytes = 128 * 1024;
// Addresses: the bridge sends them whole; longer ones are dropped rather than cut.
inline constexpr std::size_t kMaxReportAddressBytes = 8192;
// Cuts the bridge makes, in UTF-16 code units as the page counts them.
inline constexpr std::size_t kMaxFieldNameUnits = 120;
inline constexpr std::size_t kMaxSubmitTitleUnits = 160;
inline constexpr std::size_t kMaxSubmitUsernameUnits = 512;
inline constexpr std::size_t kMaxSubmitPasswordUnits = 4096;
inline constexpr std::size_t kMaxAutofillFields = 64;
// Far beyond any wall-clock time in milliseconds a page can send.
inline constexpr double kMaxAskedMs = 1e15;

// A link with target "_blank" the user clicked (the engine's new-window road opens it).
struct LinkOpenReport {
  std::string address;
};
// The page names its icon.
struct IconReport {
  std::string address;
};
// The top document's address changed within the document (fragment, history).
struct AddressReport {
  std::string address;
};
// The form fields the page offers for autofill.
struct AutofillReport {
  std::vector<AutofillField> fields;
};
// A field of the page was focused or clicked: the vault's logins of the page's site are asked
// for. The bridge numbers its requests; a fill answers one of them, into the login fields the
// bridge found for it, and never on the page's word: only the user's choice in the browser's
// own chooser fills.
struct CandidatesRequest {
  std::string host;
  std::uint32_t ask = 0;
  // The user's own click on a login field, or the Tab key into it, brought the request: the
  // chooser may be offered at the field.
  bool choose = false;
  // Which login fields the field's form has.
  bool username_field = false;
  bool password_field = false;
  PageRect box;  // the field
  // When the page heard the click or Tab that asked, by the wall clock in milliseconds: a
  // chooser comes only if the user has pressed no other key at the page since.
  double asked_ms = 0;
};
// A form with a password was submitted. The password is a secret: never logged.
struct CredentialSubmit {
  std::string title;
  std::string username;
  std::string password;
};

using PageReport = std::variant<LinkOpenReport, IconReport, AddressReport, AutofillReport,
                                CandidatesRequest, CredentialSubmit>;

// The report in the text, or none when the text is not one the bridge sends.
std::optional<PageReport> read_page_report(std::string_view text);

// A report as the bridge posts it: {kind, value, origin}, the origin being the sending
// document's own, read in the bridge's world where the page cannot change it.
struct SentReport {
  std::string origin;
  PageReport report;
};
std::optional<SentReport> read_sent_report(std::string_view text);

// The number of UTF-16 code units of a UTF-8 text (the length a page's script sees).
std::size_t utf16_length(std::string_view utf8);

}  // namespace tov::browser
