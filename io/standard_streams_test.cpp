/*
 * Checks how a run's output reaches its descriptors and which exit status results. The first test
 * calls endOfRun directly with a table of cases; the others build StandardStreams over pipes or a
 * full device, write a little, end the run with finish or abandon, and compare the status and the
 * bytes that arrived. Passing descriptors and the terminal flag explicitly leaves the test
 * process's own output alone. The broken pipe test runs in child processes, because one of its
 * outcomes is death by signal.
 */
#include "io/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

namespace viravi::io {
namespace {

TEST(EndOfRunTest, LostOutputFailsOnlyARunThatWouldOtherwiseSucceed) {
  struct Case {
    int status;
    int outputError;
    bool completionRequest;
    int endStatus;
    std::string report;
  };
  // The same errno gives different ends: ENOSPC with status 0 becomes status 1 and a line, with
  // status 1 it keeps status 1 and adds nothing.
  const Case cases[] = {
      {0, 0, false, 0, ""},
      {0, ENOSPC, false, 1, "❌ 写入标准输出失败: no space left on device\n"},
      {0, EBADF, false, 1, "❌ 写入标准输出失败: bad file descriptor\n"},
      {0, EPIPE, false, 1, "❌ 写入标准输出失败: broken pipe\n"},
      // A failed run has said why already; that message stays the only one.
      {1, ENOSPC, false, 1, ""},
      {1, 0, false, 1, ""},
      // A shell shows whatever a completion function prints.
      {0, ENOSPC, true, 0, ""},
      {0, EPIPE, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.status << " " << c.outputError << " " << c.completionRequest);
    const RunEnd end = endOfRun(c.status, c.outputError, c.completionRequest);
    EXPECT_EQ(end.status, c.endStatus);
    EXPECT_EQ(end.report, c.report);
  }
}

// Owns both ends of a pipe; -1 marks an end already closed, so the destructor does not close it
// again.
struct Pipe {
  int reader = -1;
  int writer = -1;
  Pipe() {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    reader = ends[0];
    writer = ends[1];
  }
  ~Pipe() {
    if (reader >= 0) close(reader);
    if (writer >= 0) close(writer);
  }
  void closeReader() {
    close(reader);
    reader = -1;
  }
  /// Everything written so far (the pipe holds it all: the tests write little).
  std::string drain() {
    // read reports the end of the data only once no write end is open; with this one left open the
    // loop would block after the last byte. Nothing can be written to the pipe afterwards.
    close(writer);
    writer = -1;
    std::string bytes;
    char chunk[4096];
    for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) > 0;)
      bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
  }
};

TEST(StandardStreamsTest, FiltersOnlyATerminal) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    Pipe outPipe, errPipe;
    {
      StandardStreams streams({outPipe.writer, terminal}, {errPipe.writer, terminal});
      // The filter holds the final carriage return back, so its \x0d appears only because finish
      // settles it.
      streams.out() << "\x1b[2J\r";
      streams.err() << "状态\x1b\r";
      EXPECT_EQ(streams.finish(0), 0);
    }
    EXPECT_EQ(outPipe.drain(), terminal ? "\\x1b[2J\\x0d" : "\x1b[2J\r");
    EXPECT_EQ(errPipe.drain(), terminal ? "状态\\x1b\\x0d" : "状态\x1b\r");
  }
}

TEST(StandardStreamsTest, AFullOutputFailsTheRunUnlessItIsACompletionRequest) {
  for (const bool completionRequest : {false, true}) {
    SCOPED_TRACE(completionRequest ? "completion request" : "command");
    // Opening this device succeeds, but each write to it fails with ENOSPC.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    Pipe errPipe;
    int status = 0;
    {
      StandardStreams streams({full, false}, {errPipe.writer, false});
      if (completionRequest) streams.setCompletionRequest();
      // Three bytes stay in the buffer, so the failure first shows inside finish.
      streams.out() << "{}\n";
      status = streams.finish(0);
    }
    close(full);
    EXPECT_EQ(status, completionRequest ? 0 : 1);
    EXPECT_EQ(errPipe.drain(),
              completionRequest ? "" : "❌ 写入标准输出失败: no space left on device\n");
  }
}

// Whatever the run had written of its output stays unwritten, even a
// character that the terminal filter holds back; the failure line is all.
TEST(StandardStreamsTest, AnAbandonedRunWritesNoMoreOfItsOutput) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    Pipe outPipe, errPipe;
    {
      StandardStreams streams({outPipe.writer, terminal}, {errPipe.writer, terminal});
      streams.out() << "{\"part\": \"of a reply\r";
      // Sends the first part on; with a terminal, the filter still keeps the carriage return.
      streams.out().flush();
      streams.out() << "\"}\n";
      EXPECT_EQ(streams.abandon("❌ 显示响应失败: out of memory\n"), 1);
      // finish after abandon must not release that held character.
      EXPECT_EQ(streams.finish(1), 1);
    }
    EXPECT_EQ(outPipe.drain(), terminal ? "{\"part\": \"of a reply" : "{\"part\": \"of a reply\r");
    EXPECT_EQ(errPipe.drain(), "❌ 显示响应失败: out of memory\n");
  }
}

TEST(StandardStreamsDeathTest, ABrokenPipeEndsOnlyARunThatIsNoCompletionRequest) {
  const auto writeToAGonePipe = [](bool completionRequest) {
    Pipe outPipe, errPipe;
    outPipe.closeReader();
    StandardStreams streams({outPipe.writer, false}, {errPipe.writer, false});
    if (completionRequest) streams.setCompletionRequest();
    streams.out() << "{}\n";
    // Status 3 tells a wrong result or an unexpected report apart from success.
    std::exit(streams.finish(0) == 0 && errPipe.drain().empty() ? 0 : 3);
  };
  EXPECT_EXIT(writeToAGonePipe(true), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(writeToAGonePipe(false), testing::KilledBySignal(SIGPIPE), "");
}

}  // namespace
}  // namespace viravi::io
