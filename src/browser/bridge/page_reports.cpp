/*
 * Turns the JSON text of a bridge report into one typed PageReport, or into nothing as soon as any
 * part of it is off. Both entry points cap the length before parsing and end in `report_of`, which
 * picks a reader by the report's kind; `read_sent_report` first takes the origin off. Three kinds
 * carry JSON inside a string, so their value is parsed a second time before its reader checks the
 * members. No state is kept between calls, and a report that fails halfway yields no partial
 * result.
 */
#include "browser/bridge/page_reports.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "base/json.h"

namespace tov::browser {

namespace {

// The kinds the bridge gives a field: the autocomplete table's, the guessing rules' and
// "password".
constexpr std::array<std::string_view, 16> kFieldKinds = {
    "name",     "username", "email",    "phone", "address", "postal",   "country", "organization",
    "jobtitle", "ccname",   "ccnumber", "ccexp", "cccsc",   "birthday", "url",     "password"};

constexpr std::size_t kMaxFieldTypeBytes = 64;
constexpr std::size_t kMaxHostBytes = 253;
// "scheme://host:port", the host at most 253 bytes, or a bracketed IPv6 literal.
constexpr std::size_t kMaxOriginBytes = 512;
constexpr std::size_t kMaxFieldBytes = 64;
// Far beyond any page a view can show; a box beyond it is not the bridge's.
constexpr double kMaxPageCoordinate = 1e7;

// Parses a JSON text without exceptions; none for anything that is not valid JSON (invalid
// UTF-8 included).
std::optional<Json> parse(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// An object holding exactly these members.
bool has_exactly(const Json& object, std::initializer_list<std::string_view> keys) {
  // Equal counts plus every key present leave no room for an extra member, as long as `keys` holds
  // no duplicate.
  if (!object.is_object() || object.size() != keys.size()) return false;
  return std::all_of(keys.begin(), keys.end(),
                     [&](std::string_view key) { return object.contains(key); });
}

// The member as a text no longer than `max_bytes`; none otherwise.
std::optional<std::string> text_member(const Json& object, std::string_view key,
                                       std::size_t max_bytes) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  const auto& text = it->get_ref<const std::string&>();
  if (text.size() > max_bytes) return std::nullopt;
  return text;
}

// A text the page counted as at most `max_units` UTF-16 code units.
std::optional<std::string> cut_member(const Json& object, std::string_view key,
                                      std::size_t max_units) {
  // Each code unit takes at most three bytes in UTF-8.
  auto text = text_member(object, key, max_units * 3);
  // The byte limit alone is too loose for short characters: with 120 units it admits 360 bytes,
  // and 360 ASCII letters are 360 units, refused only here.
  if (!text || utf16_length(*text) > max_units) return std::nullopt;
  return text;
}

// An address is checked only for being a non-empty string within the byte limit; its scheme and
// form are left to the receiver of the report.
std::optional<std::string> address_value(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (text.empty() || text.size() > kMaxReportAddressBytes) return std::nullopt;
  return text;
}

bool is_field_kind(std::string_view kind) {
  return std::find(kFieldKinds.begin(), kFieldKinds.end(), kind) != kFieldKinds.end();
}

std::optional<bool> flag_member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<double> coordinate_member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  // Both bounds are exclusive, and the negated form refuses a NaN as well, which would slip
  // through a test for being out of range.
  if (!(value > -kMaxPageCoordinate && value < kMaxPageCoordinate)) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> ask_member(const Json& object) {
  auto it = object.find("ask");
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  // Read at 64 bits so that a number too large is refused instead of wrapping: 4294967296 would
  // become 0 if narrowed first. Negative and fractional numbers have already failed the unsigned
  // test.
  const auto value = it->get<std::uint64_t>();
  if (value == 0 || value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// One bad entry drops the whole list, while an empty array is a valid report of no fields. A
// field's name may be empty, its type may not.
std::optional<PageReport> autofill_report(const Json& value) {
  if (!value.is_array() || value.size() > kMaxAutofillFields) return std::nullopt;
  AutofillReport report;
  for (const auto& item : value) {
    if (!has_exactly(item, {"kind", "type", "name"})) return std::nullopt;
    auto kind = text_member(item, "kind", kMaxFieldBytes);
    auto type = text_member(item, "type", kMaxFieldTypeBytes);
    auto name = cut_member(item, "name", kMaxFieldNameUnits);
    if (!kind || !is_field_kind(*kind) || !type || type->empty() || !name) return std::nullopt;
    report.fields.push_back(AutofillField{std::move(*kind), std::move(*type), std::move(*name)});
  }
  return report;
}

std::optional<PageReport> vault_pick(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto request = value.find("request");
  if (request == value.end() || !request->is_string()) return std::nullopt;
  // The exact member check also guarantees that `asked` exists, which the iterator below relies on
  // without an end test.
  if (*request != "candidates" ||
      !has_exactly(value, {"request", "host", "ask", "choose", "username", "password", "left",
                           "top", "width", "height", "asked"})) {
    return std::nullopt;
  }
  CandidatesRequest out;
  auto host = text_member(value, "host", kMaxHostBytes);
  auto ask = ask_member(value);
  auto choose = flag_member(value, "choose");
  auto username = flag_member(value, "username");
  auto password = flag_member(value, "password");
  auto left = coordinate_member(value, "left");
  auto top = coordinate_member(value, "top");
  auto width = coordinate_member(value, "width");
  auto height = coordinate_member(value, "height");
  auto asked = value.find("asked");
  // The `!` tests on the flags ask whether the member was readable, not whether it is false. For
  // `asked` the order matters: its type is checked before `get<double>`, which throws on a
  // non-number. A box may have zero size and lie at negative coordinates, but not have a negative
  // width or height.
  if (!host || !ask || !choose || !username || !password || !left || !top || !width || !height ||
      *width < 0 || *height < 0 || !asked->is_number() || !(asked->get<double>() >= 0) ||
      !(asked->get<double>() < kMaxAskedMs)) {
    return std::nullopt;
  }
  out.host = std::move(*host);
  out.ask = *ask;
  out.choose = *choose;
  out.username_field = *username;
  out.password_field = *password;
  out.box = PageRect{*left, *top, *width, *height};
  out.asked_ms = asked->get<double>();
  return out;
}

// Title and username may be empty, but a submit without a password is dropped.
std::optional<PageReport> credential_submit(const Json& value) {
  if (!has_exactly(value, {"title", "username", "password"})) return std::nullopt;
  auto title = cut_member(value, "title", kMaxSubmitTitleUnits);
  auto username = cut_member(value, "username", kMaxSubmitUsernameUnits);
  auto password = cut_member(value, "password", kMaxSubmitPasswordUnits);
  if (!title || !username || !password || password->empty()) return std::nullopt;
  return CredentialSubmit{std::move(*title), std::move(*username), std::move(*password)};
}

// Declared ahead because the public readers below call it before its definition in the second
// unnamed namespace.
std::optional<PageReport> report_of(const Json& outer);

// The inner JSON text of a report whose value is itself JSON.
std::optional<Json> inner(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return parse(value.get_ref<const std::string&>());
}

}  // namespace

// Counts lead bytes, so it expects valid UTF-8, which parsed JSON strings are. For example, C3 A9
// gives one unit, and F0 9F 98 80 gives two.
std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    units += c >= 0xF0 ? 2 : 1;        // four-byte sequences are surrogate pairs
  }
  return units;
}

std::optional<PageReport> read_page_report(std::string_view text) {
  if (text.size() > kMaxReportBytes) return std::nullopt;
  auto outer = parse(text);
  if (!outer) return std::nullopt;
  return report_of(*outer);
}

std::optional<SentReport> read_sent_report(std::string_view text) {
  if (text.size() > kMaxReportBytes) return std::nullopt;
  auto outer = parse(text);
  if (!outer || !has_exactly(*outer, {"kind", "value", "origin"})) return std::nullopt;
  auto origin = text_member(*outer, "origin", kMaxOriginBytes);
  if (!origin || origin->empty()) return std::nullopt;
  // `report_of` accepts exactly kind and value, so the origin has to go first; `text_member` has
  // already returned it as a copy.
  outer->erase("origin");
  auto report = report_of(*outer);
  if (!report) return std::nullopt;
  return SentReport{std::move(*origin), std::move(*report)};
}

namespace {

std::optional<PageReport> report_of(const Json& outer) {
  if (!has_exactly(outer, {"kind", "value"})) return std::nullopt;
  // Indexing a const object with a missing key is undefined in the JSON library, so the member
  // check above has to come first.
  const Json& kind = outer["kind"];
  const Json& value = outer["value"];
  if (!kind.is_string()) return std::nullopt;
  const auto& name = kind.get_ref<const std::string&>();

  if (name == "link-open") {
    if (auto address = address_value(value)) return LinkOpenReport{std::move(*address)};
  } else if (name == "icon") {
    if (auto address = address_value(value)) return IconReport{std::move(*address)};
  } else if (name == "url") {
    if (auto address = address_value(value)) return AddressReport{std::move(*address)};
  } else if (name == "autofill") {
    if (auto list = inner(value)) return autofill_report(*list);
  } else if (name == "vault-pick") {
    if (auto request = inner(value)) return vault_pick(*request);
  } else if (name == "credential-submit") {
    if (auto submit = inner(value)) return credential_submit(*submit);
  }
  return std::nullopt;
}

}  // namespace

}  // namespace tov::browser
