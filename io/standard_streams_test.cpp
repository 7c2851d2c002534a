#include "io/standard_streams.h"

#include <gtest/gtest.h>

#include <cerrno>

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

}  // namespace
}  // namespace viravi::io
