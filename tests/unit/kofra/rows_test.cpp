/*
 * Covers the step from the vault's JSON responses to checked values: hex text to bytes, rows to
 * structs, and an item record to the form that can be opened. The readers are strict about types
 * and missing columns, with a few named exceptions that get a default. They keep encoded columns
 * as text; check_item_record decodes them and checks their lengths. The ids made for new items are
 * tested here too.
 */
#include "kofra/repository/rows.h"

#include <gtest/gtest.h>

#include <set>

#include "kofra/repository/bytea.h"
#include "kofra/repository/item_id.h"
#include "kofra_test_support.h"

namespace tov::kofra {
namespace {

using namespace testing;

// An empty expected hex means a valid value of no bytes, while nullopt demands an error. The odd
// length is reported before the digits are looked at: a lone backslash is one character and gives
// the odd-number error, not "not hex". The prefix is taken off once, so in the last case the
// second "\x" is read as digits and fails.
TEST(Bytea, DecodeTable) {
  struct Case {
    std::string text;
    std::optional<std::string> hex;  // none: an error
    std::string error;
  } cases[] = {
      {"\\x0aFF", "0aff", ""},
      {"0aff", "0aff", ""},
      {"\\x", "", ""},
      {"", "", ""},
      {"\\x0", std::nullopt, "bytea had an odd number of hex digits"},
      {"\\xzz", std::nullopt, "bytea was not hex"},
      {"\\X0a", std::nullopt,
       "bytea was not hex"},  // not the prefix: four characters, "\X" not hex
      {"\\", std::nullopt, "bytea had an odd number of hex digits"},
      {"0g", std::nullopt, "bytea was not hex"},
      {"\\x\\x00", std::nullopt, "bytea was not hex"},
  };
  for (const auto& c : cases) {
    auto bytes = decode_bytea(c.text);
    if (c.hex) {
      ASSERT_TRUE(bytes) << c.text << ": " << bytes.text();
      EXPECT_EQ(hex(*bytes), *c.hex) << c.text;
    } else {
      ASSERT_FALSE(bytes) << c.text;
      EXPECT_EQ(bytes.text(), "the vault returned a malformed value: " + c.error) << c.text;
    }
  }
}

TEST(Bytea, EncodesLowerCaseWithThePrefixAndRoundTrips) {
  EXPECT_EQ(hex_lower(std::vector<std::uint8_t>{0x00, 0xAB}), "\\x00ab");
  EXPECT_EQ(hex_lower({}), "\\x");
  // Each of the 256 byte values goes through once, so a digit pair that is encoded or decoded
  // wrongly cannot hide.
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  auto back = decode_bytea(hex_lower(all));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, all);
}

TEST(ItemId, Version4Uuids) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = new_item_id();
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');
    // Character 19 holds the variant, whose two top bits are 1 and 0. That leaves 8, 9, a and b as
    // its possible digits.
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    for (std::size_t at : {8, 13, 18, 23}) EXPECT_EQ(id[at], '-');
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos);
    seen.insert(id);
  }
  // A set keeps one copy of equal ids, so a repeat would make it smaller than the number of
  // rounds.
  EXPECT_EQ(seen.size(), 200u);
  // Without a random source the clock stands in; the form is the same.
  const std::string fallback = new_item_id(FailingRandom());
  EXPECT_EQ(fallback.size(), 36u);
  EXPECT_EQ(fallback[14], '4');
}

TEST(Rows, VaultRows) {
  // In the raw string the double backslash is a JSON escape, in the literal below a C++ one; both
  // stand for the four characters \x00. The reader leaves them as text. The unknown column "extra"
  // is passed over, and the second version is the smallest 64-bit integer.
  auto rows = read_vault_rows(
      R"( [{"id":"v1","owner_id":"u","wrapped_vault_key":"\\x00","key_version":3,"extra":{"a":[1]}},
           {"id":"v2","owner_id":"u","wrapped_vault_key":"","key_version":-9223372036854775808}] )");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0], (VaultRow{"v1", "u", "\\x00", 3}));
  EXPECT_EQ((*rows)[1].key_version, INT64_MIN);
  // An empty list is a readable answer with no rows, unlike the empty body in the next test.
  EXPECT_TRUE(read_vault_rows("[]"));
  EXPECT_TRUE(read_vault_rows("[]")->empty());
}

TEST(Rows, UnreadableResponses) {
  // A row that lacks only its key_version. Each body built on it differs from a readable one just
  // in what is appended, so the refusal can be traced to that part.
  const char* vault = R"("id":"v","owner_id":"u","wrapped_vault_key":"\\x")";
  const std::string bodies[] = {
      "{}",
      "null",
      "",
      "[",
      "[] []",
      "[1]",
      "[null]",
      std::string("[{") + vault + "}]",                                       // key_version missing
      std::string("[{") + vault + R"(,"key_version":1.0}])",                  // a fraction
      std::string("[{") + vault + R"(,"key_version":1e3}])",                  // an exponent
      std::string("[{") + vault + R"(,"key_version":9223372036854775808}])",  // past i64
      std::string("[{") + vault + R"(,"key_version":"1"}])",
      std::string("[{") + vault + R"(,"key_version":1,"id":"again"}])",  // a key given twice
      std::string("[{") + vault + R"(,"key_version":1}] x)",
  };
  for (const auto& body : bodies) EXPECT_FALSE(read_vault_rows(body)) << body;
}

TEST(Rows, ItemRecordsDefaultTheirNumbers) {
  auto rows = read_item_records(
      R"([{"id":"i","nonce":"\\x00","ciphertext":"\\x01","wrapped_item_key":"\\x02"},
          {"id":"j","schema_version":4,"nonce":"n","ciphertext":"c","wrapped_item_key":"w","revision":7}])");
  ASSERT_TRUE(rows);
  // Absent numbers become 0 here. For the schema, check_item_record later turns that 0 into 1.
  EXPECT_EQ((*rows)[0].schema_version, 0);
  EXPECT_EQ((*rows)[0].revision, 0);
  EXPECT_EQ((*rows)[1].schema_version, 4);
  EXPECT_EQ((*rows)[1].revision, 7);
  // The defaults are for the two numbers only: a missing nonce refuses the whole response, and so
  // does a revision that is present but null.
  EXPECT_FALSE(read_item_records(R"([{"id":"i","ciphertext":"c","wrapped_item_key":"w"}])"));
  EXPECT_FALSE(read_item_records(
      R"([{"id":"i","nonce":"n","ciphertext":"c","wrapped_item_key":"w","revision":null}])"));
}

TEST(Rows, DeviceRowsTakeAMissingOrNullWrappedKeyAsNone) {
  auto rows = read_device_rows(
      R"([{"id":"d","name":"Tovrelin on Linux","platform":"linux","public_key":"\\x04","wrapped_ak":null,"status":"pending"},
          {"id":"e","name":"n","platform":"p","public_key":"k","status":"active"},
          {"id":"f","name":"n","platform":"p","public_key":"k","wrapped_ak":"\\x02","status":"revoked"}])");
  ASSERT_TRUE(rows);
  // Null and absent both read as no key. The checks at the end show how narrow this is: a null
  // status or a number in wrapped_ak is refused.
  EXPECT_FALSE((*rows)[0].wrapped_ak);
  EXPECT_FALSE((*rows)[1].wrapped_ak);
  EXPECT_EQ((*rows)[2].wrapped_ak, "\\x02");
  EXPECT_EQ((*rows)[0].status, "pending");
  EXPECT_FALSE(
      read_device_rows(R"([{"id":"d","name":"n","platform":"p","public_key":"k","status":null}])"));
  EXPECT_FALSE(read_device_rows(
      R"([{"id":"d","name":"n","platform":"p","public_key":"k","wrapped_ak":2,"status":"a"}])"));
}

// Nonce bytes are 1 and ciphertext bytes 2, so the first and last byte of a joined payload show
// the order in which the parts were put together.
ItemRecord record(std::size_t nonce, std::size_t ciphertext, std::int64_t schema = 1) {
  return ItemRecord{"item",
                    schema,
                    hex_lower(std::vector<std::uint8_t>(nonce, 1)),
                    hex_lower(std::vector<std::uint8_t>(ciphertext, 2)),
                    "\\x0303",
                    5};
}

TEST(Rows, CheckItemRecord) {
  const std::string malformed = "the vault returned a malformed value: ";
  EXPECT_EQ(check_item_record(record(16, 32)).text(),
            malformed + "an item nonce was not 12 or 24 bytes");
  EXPECT_EQ(check_item_record(record(11, 32)).text(),
            malformed + "an item nonce was not 12 or 24 bytes");
  // A ciphertext needs at least 16 bytes; 15 is the longest that fails, and the loop below passes
  // with exactly 16.
  EXPECT_EQ(check_item_record(record(24, 15)).text(),
            malformed + "an item ciphertext was too short");
  auto bad_key = record(24, 16);
  // Even in length, so the check gets past the digit count and fails on the letter q.
  bad_key.wrapped_item_key = "\\xq0";
  EXPECT_EQ(check_item_record(std::move(bad_key)).text(), malformed + "bytea was not hex");

  for (std::size_t nonce : {12u, 24u}) {
    auto item = check_item_record(record(nonce, 16));
    ASSERT_TRUE(item) << item.text();
    // The payload is the nonce followed directly by the ciphertext, for example 12 + 16 = 28
    // bytes.
    EXPECT_EQ(item->sealed_payload.size(), nonce + 16);
    EXPECT_EQ(item->sealed_payload.front(), 1);
    EXPECT_EQ(item->sealed_payload.back(), 2);
    EXPECT_EQ(item->wrapped_item_key, (std::vector<std::uint8_t>{3, 3}));
    EXPECT_EQ(item->revision, 5);
  }
  // Zero and negative schemas are taken as 1. A larger number keeps its low 32 bits: 2^32 + 5
  // becomes 5.
  const std::pair<std::int64_t, std::uint32_t> schemas[] = {
      {0, 1}, {-3, 1}, {1, 1}, {2, 2}, {7, 7}, {(std::int64_t{1} << 32) + 5, 5}};
  for (auto [given, taken] : schemas) {
    EXPECT_EQ(check_item_record(record(24, 16, given))->schema_version, taken) << given;
  }
}

}  // namespace
}  // namespace tov::kofra
