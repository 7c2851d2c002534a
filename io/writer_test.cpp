#include "io/writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "io/string_writer.h"
#include "io/terminal_sink.h"

namespace viravi::io {
namespace {

/// Keeps every piece it is handed, and fails from the write numbered
/// failFrom on (0: never) with ENOSPC.
class RecordingSink final : public Sink {
 public:
  explicit RecordingSink(std::size_t failFrom = 0) : failFrom_(failFrom) {}
  int write(std::string_view bytes) override {
    ++writes;
    if (failFrom_ != 0 && writes >= failFrom_) return ENOSPC;
    pieces.emplace_back(bytes);
    return 0;
  }
  int finish() override {
    ++finishes;
    return 0;
  }
  std::string all() const {
    std::string text;
    for (const std::string& piece : pieces) text += piece;
    return text;
  }

  std::vector<std::string> pieces;
  std::size_t writes = 0;
  std::size_t finishes = 0;

 private:
  std::size_t failFrom_;
};

// Each number is written after 20 bytes into a buffer of 24, so every room
// request for its longest form has to drain the buffer first.
template <class T>
std::string writtenAfterFiller(T value) {
  StringWriter out(24);
  out.append("01234567890123456789");
  out.appendInteger(value);
  return out.str().substr(20);
}

TEST(WriterTest, IntegersAtTheLimitsOfEveryWidth) {
  EXPECT_EQ(writtenAfterFiller(std::int8_t{INT8_MIN}), "-128");
  EXPECT_EQ(writtenAfterFiller(std::int8_t{INT8_MAX}), "127");
  EXPECT_EQ(writtenAfterFiller(std::uint8_t{UINT8_MAX}), "255");
  EXPECT_EQ(writtenAfterFiller(std::int16_t{INT16_MIN}), "-32768");
  EXPECT_EQ(writtenAfterFiller(std::int16_t{INT16_MAX}), "32767");
  EXPECT_EQ(writtenAfterFiller(std::uint16_t{UINT16_MAX}), "65535");
  EXPECT_EQ(writtenAfterFiller(std::int32_t{INT32_MIN}), "-2147483648");
  EXPECT_EQ(writtenAfterFiller(std::int32_t{INT32_MAX}), "2147483647");
  EXPECT_EQ(writtenAfterFiller(std::uint32_t{UINT32_MAX}), "4294967295");
  EXPECT_EQ(writtenAfterFiller(std::int64_t{INT64_MIN}), "-9223372036854775808");
  EXPECT_EQ(writtenAfterFiller(std::int64_t{INT64_MAX}), "9223372036854775807");
  EXPECT_EQ(writtenAfterFiller(std::uint64_t{UINT64_MAX}), "18446744073709551615");
  EXPECT_EQ(writtenAfterFiller(std::int8_t{0}), "0");
  EXPECT_EQ(writtenAfterFiller(std::uint64_t{0}), "0");
  EXPECT_EQ(writtenAfterFiller(-1L), "-1");
  // The types whose width depends on the platform.
  EXPECT_EQ(writtenAfterFiller(LONG_MIN), std::to_string(LONG_MIN));
  EXPECT_EQ(writtenAfterFiller(ULONG_MAX), std::to_string(ULONG_MAX));
  EXPECT_EQ(writtenAfterFiller(SIZE_MAX), std::to_string(SIZE_MAX));
  EXPECT_EQ(writtenAfterFiller(PTRDIFF_MIN), std::to_string(PTRDIFF_MIN));
}

TEST(WriterTest, StreamStyleAppendsOfTextCharactersAndNumbers) {
  StringWriter out;
  const std::string name = "group";
  const char* const word = "peers";
  out << "🪽 " << name << ' ' << std::string_view("x") << word << ':' << -3 << ' ' << 7u << ' '
      << std::size_t{42} << '\n';
  EXPECT_EQ(out.str(), "🪽 group xpeers:-3 7 42\n");
}

TEST(WriterTest, RoomAcrossTheBufferEndDrainsFirstAndGrowsForLargeRequests) {
  RecordingSink sink;
  Writer out(sink, 16);
  std::string expected;
  // Requests far beyond the buffer, each filled only in part: the buffer
  // grows to twice the largest, so a drain never holds less than one request.
  for (int i = 0; i < 40; ++i) {
    const std::size_t asked = 100;
    char* const at = out.room(asked);
    const std::string part(60, static_cast<char>('a' + i % 26));
    std::memcpy(at, part.data(), part.size());
    out.commit(at + part.size());
    expected += part;
  }
  ASSERT_TRUE(out.flush());
  EXPECT_EQ(sink.all(), expected);
  for (std::size_t i = 0; i + 1 < sink.pieces.size(); ++i) EXPECT_GE(sink.pieces[i].size(), 100u);
}

TEST(WriterTest, AppendsLargerThanTheBufferKeepTheirPlace) {
  RecordingSink sink;
  Writer out(sink, 16);
  const std::string big(1000, 'x');
  out.append("ab");
  out.append(big);
  out.put('c');
  out.append("0123456789abcdef");  // exactly the buffer
  ASSERT_TRUE(out.flush());
  EXPECT_EQ(sink.all(), "ab" + big + "c0123456789abcdef");
  // The large text went to the sink whole, not copied through the buffer.
  EXPECT_EQ(sink.pieces.at(1), big);
}

TEST(WriterTest, AFailedWriteIsKeptAndNothingMoreReachesTheSink) {
  RecordingSink sink(2);
  Writer out(sink, 16);
  out.append("first");
  EXPECT_TRUE(out.flush());
  out.append("second");
  EXPECT_EQ(out.error(), 0);  // still in the buffer
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(out.error(), ENOSPC);
  out.append(std::string(100, 'y'));
  out << "third" << 3 << '\n';
  EXPECT_FALSE(out.finish());
  EXPECT_EQ(out.error(), ENOSPC);
  EXPECT_EQ(sink.writes, 2u);
  EXPECT_EQ(sink.finishes, 0u);
  EXPECT_EQ(sink.all(), "first");
}

TEST(WriterTest, DiscardedAndUnflushedOutputNeverReachesTheSink) {
  RecordingSink sink;
  {
    Writer out(sink, 64);
    out.append("dropped");
    out.discard();
    out.append("kept");
    ASSERT_TRUE(out.flush());
    out.append("left behind");
  }
  EXPECT_EQ(sink.all(), "kept");
}

// The writer drains wherever its buffer fills or it is flushed; a carriage
// return held at such a point must still meet the line feed after it.
TEST(WriterTest, TheTerminalFilterShowsTheSameWhereverTheWriterDrains) {
  StringSink terminal;
  TerminalSink filter(terminal);
  Writer out(filter, 8);
  out << "❌ API 错误 (HTTP 500): a\r";
  out.flush();
  out << '\n' << "b\xe4";
  out.flush();
  EXPECT_EQ(terminal.text(), "❌ API 错误 (HTTP 500): a\r\nb");
  out << "\xb8\x80" << '\r';
  out.put('\x1b');
  out.append("\r");
  EXPECT_TRUE(out.finish());
  EXPECT_EQ(terminal.text(), "❌ API 错误 (HTTP 500): a\r\nb一\\x0d\\x1b\\x0d");
}

TEST(WriterTest, LargeWritesPassTheTerminalFilterWhole) {
  std::string big;
  std::string expected;
  for (int i = 0; i < 50000; ++i) {
    big += "状态\x1b\r\n";
    expected += "状态\\x1b\r\n";
  }
  StringSink terminal;
  TerminalSink filter(terminal);
  Writer out(filter, 4096);
  out.append(big);
  EXPECT_TRUE(out.finish());
  EXPECT_EQ(terminal.text(), expected);
}

}  // namespace
}  // namespace viravi::io
