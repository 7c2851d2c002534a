#include "io/ostream_adapter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>
#include <sstream>
#include <string>

#include "io/string_writer.h"

namespace viravi::io {
namespace {

TEST(OstreamAdapterTest, TheStandardStreamsWriteIntoTheWritersUntilGivenBack) {
  std::streambuf* const ownOut = std::cout.rdbuf();
  std::streambuf* const ownErr = std::cerr.rdbuf();
  StringWriter out, err;
  {
    const StandardStreamsTakenOver takenOver(out, err);
    EXPECT_EQ(writerBehind(std::cout), &out);
    EXPECT_EQ(writerBehind(std::cerr), &err);
    // Through the stream and to the writer directly, in the order written.
    std::cout << "a" << 5;
    out.append("b");
    std::cout.put('c');
    std::cout << std::flush;
    std::cerr << "e\n";
    // A failed stream stays failed once it has its own buffer back.
    std::cout.setstate(std::ios::badbit);
  }
  EXPECT_EQ(std::cout.rdbuf(), ownOut);
  EXPECT_EQ(std::cerr.rdbuf(), ownErr);
  EXPECT_TRUE(std::cout.bad());
  std::cout.clear();
  EXPECT_EQ(writerBehind(std::cout), nullptr);
  EXPECT_EQ(out.str(), "a5bc");
  EXPECT_EQ(err.str(), "e\n");
}

TEST(OstreamAdapterTest, AFailedStreamIsAFailedWrite) {
  std::ostringstream text;
  OstreamSink sink(text);
  EXPECT_EQ(sink.write("kept"), 0);
  text.setstate(std::ios::badbit);
  EXPECT_EQ(sink.write("lost"), EIO);
  EXPECT_EQ(text.str(), "kept");
}

}  // namespace
}  // namespace viravi::io
