/*
 * Converts between an item's decrypted JSON and an ItemPayload. Reading is event driven:
 * parse_item_payload hands the text to PayloadReader, whose callbacks decide from two pieces of
 * state, the nesting depth and the current top-level member, where a value belongs or whether it
 * is refused. A callback that returns false stops the parse, and the first fault recorded becomes
 * the error. Unknown members are skipped, while a known one of the wrong type fails the whole
 * item. Field values and notes are zeroed when a payload is destroyed.
 */
#include "kofra/index/item_payload.h"

#include <sodium.h>

#include <array>

#include "base/json_position.h"

namespace tov::kofra {
namespace {

// sodium_memzero is used because a compiler may drop a plain memset on memory that is about to be
// freed. The length stays as it was.
void wipe(std::string& text) {
  if (!text.empty()) sodium_memzero(text.data(), text.size());
}

enum class Member : std::uint8_t { Type, Title, Urls, Fields, Notes, Tags, Other };

// Must keep the order of Member, since key() casts an index in this table to the enum. Other has
// no name here and so stays last.
constexpr std::array<std::string_view, 6> kMemberNames = {"type",   "title", "urls",
                                                          "fields", "notes", "tags"};

// Reads the payload straight from the text: no document of the whole plaintext is built, so
// the only copies of field values are the ones the payload holds (and wipes). Values that are
// in the wrong place are described by their type only, never by their text: a reason for an
// unreadable item is shown to the user and must not carry a password.
class PayloadReader final : public nlohmann::json_sax<Json> {
 public:
  PayloadReader(std::string_view text, const char** last_read)
      : m_text(text), m_last_read(last_read) {}

  bool null() override { return scalar("null", nullptr); }
  bool boolean(bool value) override {
    return scalar(value ? "boolean `true`" : "boolean `false`", nullptr);
  }
  bool number_integer(number_integer_t) override { return scalar("integer", nullptr); }
  bool number_unsigned(number_unsigned_t) override { return scalar("integer", nullptr); }
  bool number_float(number_float_t, const string_t&) override {
    return scalar("floating point", nullptr);
  }
  // The reader's own buffer is wiped once the value has been copied out of it.
  bool string(string_t& value) override {
    bool ok = scalar("a string", &value);
    wipe(value);
    return ok;
  }
  bool binary(binary_t&) override { return scalar("bytes", nullptr); }

  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
    // m_member keeps its value until the next key at depth 1, so everything nested below is judged
    // by the top-level name it sits under. Known names may appear once; unknown ones may repeat.
    if (m_depth == 1) {
      m_member = Member::Other;
      for (std::size_t i = 0; i < kMemberNames.size(); ++i) {
        if (key == kMemberNames[i]) {
          if (m_seen[i]) return fail("duplicate field `" + key + "`");
          m_seen[i] = true;
          m_member = static_cast<Member>(i);
        }
      }
    } else if (m_depth == 2 && m_member == Member::Fields) {
      m_field_name = key;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    // A fault already recorded by fail() is more precise, so it is kept.
    if (m_error.empty()) {
      std::string message = error.what();
      // Cuts the library's own tag, such as "[json.exception.parse_error.101] ", from the front of
      // the text.
      if (!message.empty() && message.front() == '[') {
        auto end = message.find("] ");
        if (end != std::string::npos) message.erase(0, end + 2);
      }
      // The lexer quotes the last token it read, which may be part of a secret.
      if (auto quoted = message.find("; last read: "); quoted != std::string::npos) {
        message.erase(quoted);
      }
      m_error = std::move(message);
    }
    return false;
  }

  ItemPayload& payload() { return m_payload; }
  const std::string& error() const { return m_error; }

 private:
  static std::string_view expected_of(Member member) {
    switch (member) {
      case Member::Urls:
      case Member::Tags:
        return "a sequence";
      case Member::Fields:
        return "a map";
      default:
        return "a string";
    }
  }

  // text is non-null only for a JSON string; what names the type for the error. Depth 1 means a
  // member's direct value, depth 2 an entry of urls, tags or fields. With {"title": 5} the depth
  // is 1 and text is null, giving "invalid type: integer, expected a string".
  bool scalar(std::string_view what, std::string* text) {
    switch (m_depth) {
      case 0:
        return fail("invalid type: " + std::string(what) + ", expected a map");
      case 1:
        if (m_member == Member::Other) return true;
        if (text &&
            (m_member == Member::Type || m_member == Member::Title || m_member == Member::Notes)) {
          std::string& slot = m_member == Member::Type    ? m_payload.type
                              : m_member == Member::Title ? m_payload.title
                                                          : m_payload.notes;
          slot = *text;
          return true;
        }
        return type_fault(what, expected_of(m_member));
      case 2:
        if (m_member == Member::Other) return true;
        if (m_member == Member::Fields) {
          if (text) {
            auto& slot = m_payload.fields[m_field_name];
            // A name repeated inside fields is allowed and the last value wins, so the earlier
            // value is zeroed before it is replaced.
            if (slot) wipe(*slot);
            slot = *text;
            return true;
          }
          if (what == "null") {
            auto& slot = m_payload.fields[m_field_name];
            if (slot) wipe(*slot);
            slot.reset();
            return true;
          }
          return type_fault(what, "a string or null");
        }
        if (text) {
          (m_member == Member::Urls ? m_payload.urls : m_payload.tags).push_back(*text);
          return true;
        }
        return type_fault(what, "a string");
      default:
        return true;  // inside a member this program does not read
    }
  }

  bool open(bool object) {
    ++m_depth;
    // Counts nesting inside unknown members too, so skipped content cannot nest without bound.
    if (m_depth > kItemPayloadMaxDepth) return fail("recursion limit exceeded");
    const std::string_view what = object ? "map" : "sequence";
    switch (m_depth) {
      // The depth is already raised here: 1 is the root itself, 2 a container given as a member's
      // value.
      case 1:
        return object || fail("invalid type: sequence, expected a map");
      case 2:
        if (m_member == Member::Other) return true;
        if (object && m_member == Member::Fields) return true;
        if (!object && (m_member == Member::Urls || m_member == Member::Tags)) return true;
        return type_fault(what, expected_of(m_member));
      // Entries of urls, tags and fields are plain values, so a container this deep is accepted
      // only under an unknown member.
      default:
        if (m_member == Member::Other) return true;
        return type_fault(what, m_member == Member::Fields ? "a string or null" : "a string");
    }
  }

  bool close() {
    --m_depth;
    return true;
  }

  bool type_fault(std::string_view what, std::string_view expected) {
    return fail("invalid type: " + std::string(what) + ", expected " + std::string(expected));
  }

  bool fail(std::string message) {
    // The position is taken at the moment of the first fault, while the shared read pointer still
    // stands where the parser stopped.
    if (m_error.empty()) m_error = std::move(message) + position_text(m_text, *m_last_read);
    return false;
  }

  std::string_view m_text;
  // Points at a local of parse_item_payload that the iterators share, so the reader must not
  // outlive that call.
  const char** m_last_read;
  ItemPayload m_payload;
  // Serves only to detect duplicates. A member absent from the text is not reported and leaves its
  // default in the payload.
  std::array<bool, 6> m_seen{};
  std::size_t m_depth = 0;
  Member m_member = Member::Other;
  std::string m_field_name;
  std::string m_error;
};

}  // namespace

ItemPayload::~ItemPayload() {
  for (auto& [name, value] : fields) {
    if (value) wipe(*value);
  }
  wipe(notes);
}

Result<ItemPayload> parse_item_payload(std::string_view plaintext) {
  // The JSON library would skip a UTF-8 byte order mark silently, so it is refused before parsing
  // starts.
  if (plaintext.starts_with("\xEF\xBB\xBF")) {
    return make_error("expected value at line 1 column 1");
  }
  const char* last_read = nullptr;
  PayloadReader reader(plaintext, &last_read);
  TrackingIterator first(plaintext.data(), &last_read);
  TrackingIterator last(plaintext.data() + plaintext.size(), &last_read);
  // The last argument makes the parse strict: text after the closing brace is an error.
  const bool ok = Json::sax_parse(first, last, &reader, nlohmann::json::input_format_t::json, true);
  if (!ok) {
    return make_error(reader.error().empty() ? "the payload is not valid JSON" : reader.error());
  }
  return std::move(reader.payload());
}

Json item_payload_json(const ItemPayload& payload) {
  // Starting from an object matters for an item without fields: it is written as {}, whereas a
  // default Json would be null, which the reader refuses for "fields".
  Json fields = Json::object();
  for (const auto& [name, value] : payload.fields) fields[name] = json_or_null(value);
  return Json{{"type", payload.type}, {"title", payload.title}, {"urls", payload.urls},
              {"fields", fields},     {"notes", payload.notes}, {"tags", payload.tags}};
}

}  // namespace tov::kofra
