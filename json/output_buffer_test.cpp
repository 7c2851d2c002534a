#include "json/output_buffer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "io/ostream_adapter.h"
#include "io/string_writer.h"

namespace viravi::json {
namespace {

// Over a stream that writes into a writer (the run's standard output), the
// buffer is that writer: its text lands there at once, in order with what
// goes through the stream, and an exception leaves it to the writer's owner.
TEST(OutputBufferTest, OverTheRunsOutputItWritesStraightIntoItsWriter) {
  io::StringWriter writer;
  io::WriterStreambuf adapter(writer);
  std::ostream stream(&adapter);
  stream << "line\n";
  {
    OutputBuffer out(stream, 64);
    out.appendLiteral("{");
    char* const at = out.room(3);
    at[0] = '1';
    out.commit(at + 1);
    EXPECT_EQ(writer.str(), "line\n{1");
    stream << "";
  }
  try {
    OutputBuffer out(stream);
    out.append("}");
    throw std::runtime_error("cut");
  } catch (const std::runtime_error&) {
  }
  stream << "\n";
  EXPECT_EQ(writer.str(), "line\n{1}\n");
}

// Over any other stream it buffers on its own, and a text cut short by an
// exception is not written at all.
TEST(OutputBufferTest, OverAnotherStreamItKeepsAPartOfATextBack) {
  std::ostringstream stream;
  {
    OutputBuffer out(stream, 64);
    out.append(std::string(200, 'x'));
    out.appendLiteral("\n");
  }
  EXPECT_EQ(stream.str(), std::string(200, 'x') + "\n");
  stream.str("");
  try {
    OutputBuffer out(stream);
    out.append("part");
    throw std::runtime_error("cut");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(stream.str(), "");
}

}  // namespace
}  // namespace viravi::json
