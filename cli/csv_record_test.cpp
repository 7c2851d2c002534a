/*
 * Runs readCsvRecord over two tables and one long value. The first table pairs each value with the
 * items it must give, the second with the exact cause text. Every check prints the value on
 * failure, because the rows have no names.
 */
#include "cli/csv_record.h"

#include <gtest/gtest.h>

namespace viravi::cli {
namespace {

struct RecordCase {
  std::string value;
  std::vector<std::string> items;
};

TEST(CsvRecordTest, ReadsOneRecord) {
  const RecordCase cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a,b", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {" a , b ", {" a ", " b "}},
      {"x,\"y,z\"", {"x", "y,z"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"\"a\nb\"", {"a\nb"}},
      {"\"a\r\nb\"", {"a\nb"}},
      {"a\nb", {"a"}},
      {"a\r\nb", {"a"}},
      {"\n\na", {"a"}},
      {"\"a\",b", {"a", "b"}},
      {"\"a\",\"b\"", {"a", "b"}},
      {"\"ab\",\"\",\"c,d\",\"e\"", {"ab", "", "c,d", "e"}},
      {"\"\",", {"", ""}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {"\"a\"\r", {"a"}},
      {"\"a\"\r\n", {"a"}},
      {"a\rb", {"a\rb"}},
      {"中,文", {"中", "文"}},
  };
  for (const auto& c : cases) {
    // The stale item must vanish in every row, so a reader that appended to the list would fail
    // even on the empty value.
    std::vector<std::string> items{"stale"};
    EXPECT_EQ(readCsvRecord(c.value, items), std::nullopt) << c.value;
    EXPECT_EQ(items, c.items) << c.value;
  }
}

struct ErrorCase {
  std::string value;
  std::string cause;
};

// Columns count from 1: in a,b"c the quote is the fourth character, hence column 4. A quoted field
// left open is reported one past the end, so "abc with its four characters gives column 5. The
// "record on line" prefix appears only where the fault lies on a later line than the record's
// start.
TEST(CsvRecordTest, RejectsWithGoCauses) {
  const std::string bare = "bare \" in non-quoted-field";
  const std::string quote = "extraneous or missing \" in quoted-field";
  const ErrorCase cases[] = {
      {"\n", "EOF"},
      {"\r\n", "EOF"},
      {"\n\n", "EOF"},
      {"\r", "EOF"},
      {"a\"b", "parse error on line 1, column 2: " + bare},
      {"a\"", "parse error on line 1, column 2: " + bare},
      {"a,b\"c", "parse error on line 1, column 4: " + bare},
      {"\na\"b", "parse error on line 2, column 2: " + bare},
      {"\"a\"b", "parse error on line 1, column 3: " + quote},
      {"\"a\",\"bc\"d", "parse error on line 1, column 8: " + quote},
      {"\"abc", "parse error on line 1, column 5: " + quote},
      {"\"a\n", "parse error on line 1, column 4: " + quote},
      {"\"a\n\r", "parse error on line 1, column 4: " + quote},
      {"\"a\nb\"c", "record on line 1; parse error on line 2, column 2: " + quote},
      {"\"a\n\nb\"x", "record on line 1; parse error on line 3, column 2: " + quote},
      {"\n\"a\nb", "record on line 2; parse error on line 3, column 2: " + quote},
  };
  for (const auto& c : cases) {
    std::vector<std::string> items;
    EXPECT_EQ(readCsvRecord(c.value, items), c.cause) << c.value;
  }
}

TEST(CsvRecordTest, HandlesLongValues) {
  std::string value;
  // Each round ends in a comma, so the value does too; the empty item after the last comma makes
  // 10001.
  for (int i = 0; i < 10000; ++i) value += "item,";
  std::vector<std::string> items;
  EXPECT_EQ(readCsvRecord(value, items), std::nullopt);
  EXPECT_EQ(items.size(), 10001u);
  EXPECT_EQ(items.back(), "");
}

}  // namespace
}  // namespace viravi::cli
