/*
 * Runs DescriptorSink against real pipes and /dev/full, directly or behind a buffering Writer, and
 * checks both the bytes that arrive and the errno reported. Where a pipe has to fill up, a second
 * thread reads while the test thread writes, so the sink meets short writes and EAGAIN. The
 * failure tests need no thread, since their writes fail at once.
 */
#include "io/descriptor_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace viravi::io {
namespace {

// An end set to -1 counts as closed. A test that closes one itself must set it so, or the
// destructor would close that number again.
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
};

TEST(DescriptorSinkTest, ASlowReaderOfANonBlockingPipeGetsEveryByteInOrder) {
  Pipe pipe;
  // Only the write end becomes non-blocking; the thread's read still waits for data.
  ASSERT_EQ(fcntl(pipe.writer, F_SETFL, O_NONBLOCK), 0);
  std::string received;
  std::thread reader([&] {
    char chunk[4096];
    for (ssize_t n; (n = read(pipe.reader, chunk, sizeof chunk)) > 0;) {
      received.append(chunk, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  // A small buffer, so pieces smaller than it, as large as it and far
  // larger than it (beyond what the pipe holds) all occur.
  std::string sent;
  {
    DescriptorSink sink(pipe.writer, BrokenPipe::IsAnError);
    Writer out(sink, 16);
    for (const std::size_t size : {1u, 5u, 15u, 16u, 17u, 3u, 1u << 20, 2u, 70000u}) {
      std::string piece(size, '\0');
      // The alphabet runs on across pieces: after the first piece "a", the five-byte one is
      // "bcdef".
      for (std::size_t i = 0; i < size; ++i)
        piece[i] = static_cast<char>('a' + (sent.size() + i) % 26);
      if (size == 1) {
        out.put(piece[0]);
      } else {
        out.append(piece);
      }
      sent += piece;
    }
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(out.error(), 0);
  }
  // The thread's read returns 0 only once the write end is closed, so joining before this would
  // hang.
  close(pipe.writer);
  pipe.writer = -1;
  reader.join();
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
}

TEST(DescriptorSinkTest, AWriteOfOneByteIsAPartialWriteLikeAnyOther) {
  // A one-page pipe holding all but one byte takes exactly one byte of a
  // longer write and then reports that one byte written (without blocking).
  Pipe pipe;
  ASSERT_EQ(fcntl(pipe.writer, F_SETPIPE_SZ, 4096), 4096);
  ASSERT_EQ(fcntl(pipe.writer, F_SETFL, O_NONBLOCK), 0);
  const std::string filler(4095, 'f');
  const auto fill = [&] { ASSERT_EQ(write(pipe.writer, filler.data(), filler.size()), 4095); };
  const auto drain = [&] {
    std::string got;
    char chunk[8192];
    for (ssize_t n; (n = read(pipe.reader, chunk, sizeof chunk)) > 0;)
      got.append(chunk, static_cast<std::size_t>(n));
    return got;
  };
  // One byte more than 4096, the PIPE_BUF of Linux: a write up to that size is atomic and would
  // fail with EAGAIN instead of taking one byte.
  std::string sent(4097, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i % 26);
  fill();
  ASSERT_EQ(write(pipe.writer, sent.data(), sent.size()), 1) << "the pipe took another amount";
  // With the writer still open, a blocking drain would never return from the emptied pipe.
  ASSERT_EQ(fcntl(pipe.reader, F_SETFL, O_NONBLOCK), 0);
  drain();

  fill();
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Blocking again, so that drain lasts until the writer closes and not just until the pipe is
    // empty.
    ASSERT_EQ(fcntl(pipe.reader, F_SETFL, 0), 0);
    received = drain();
  });
  {
    DescriptorSink sink(pipe.writer, BrokenPipe::IsAnError);
    EXPECT_EQ(sink.write(sent), 0);
  }
  close(pipe.writer);
  pipe.writer = -1;
  reader.join();
  EXPECT_TRUE(received == filler + sent);
}

TEST(DescriptorSinkTest, AfterTheFirstFailureNothingMoreIsWritten) {
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  DescriptorSink sink(fd, BrokenPipe::IsAnError);
  Writer out(sink, 64);
  // These 18 bytes fit the buffer of 64, so the failure shows only at the flush.
  out << "held in the buffer";
  EXPECT_EQ(out.error(), 0);
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(out.error(), ENOSPC);

  // The same descriptor could now take output, but the writer has failed
  // and stays so: writing on would leave a gap in what the reader gets.
  Pipe pipe;
  ASSERT_EQ(dup2(pipe.writer, fd), fd);
  out << std::string(100, 'x');
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(out.error(), ENOSPC);
  // Both descriptors refer to the pipe's write end; with either open, the read below would block
  // instead of returning 0.
  close(fd);
  close(pipe.writer);
  pipe.writer = -1;
  char byte;
  EXPECT_EQ(read(pipe.reader, &byte, 1), 0);
}

TEST(DescriptorSinkTest, ABrokenPipeCanBeAFailureLikeAnyOther) {
  struct sigaction before {};
  sigaction(SIGPIPE, nullptr, &before);
  Pipe pipe;
  pipe.closeReader();
  DescriptorSink sink(pipe.writer, BrokenPipe::IsAnError);
  Writer out(sink, 64);
  out << "lost";
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(out.error(), EPIPE);
  struct sigaction after {};
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST(DescriptorSinkDeathTest, ABrokenPipeEndsTheProcessEvenWhenSigpipeIsIgnored) {
  // The statement runs in a child process; if it survived the write, it would exit with 0 and fail
  // the match.
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_IGN);
        Pipe pipe;
        pipe.closeReader();
        DescriptorSink sink(pipe.writer, BrokenPipe::EndsProcess);
        Writer out(sink, 64);
        out << "lost";
        out.flush();
        std::exit(0);
      },
      testing::KilledBySignal(SIGPIPE), "");
}

}  // namespace
}  // namespace viravi::io
