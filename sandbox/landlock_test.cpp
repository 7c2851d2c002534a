/*
 * Checks the Landlock restriction at three levels: the masks and length computed for a version,
 * the order of kernel calls when a step is refused, and what a restricted process can still do.
 * The second level passes a table of played functions that take their answers from one global and
 * log calls in another, so play() has to run before the code under test. The third builds files
 * and a listening port, forks, restricts the child alone and compares the errno of each probe with
 * the expected one. The parent stays unrestricted and can therefore clean up and run further
 * tests.
 */
#include "sandbox/landlock.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace viravi::sandbox {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kRead = (1ULL << 2) | (1ULL << 3);  // reading files, listing directories
// Bit 1 of the network mask. Binding is bit 0, so a handled network mask of 1 leaves connecting
// granted.
constexpr std::uint64_t kConnectTcp = 1ULL << 1;

// ---- the rights of each version --------------------------------------------

TEST(Ruleset, EachVersionGivesUpTheRightsItKnowsAndNeverReadingOrConnecting) {
  // Bits 0, 1 and 4 to 12. Bits 2 and 3, the reading rights in kRead, are the gap that turns
  // 0x1fff into 0x1ff3.
  constexpr std::uint64_t kFirst = 0x1ff3;  // execute, write, remove and make each kind of file
  struct Case {
    long abi;
    std::uint64_t fs, net;
    std::size_t size;
  };
  // The size follows the version: 8 bytes cover the file mask alone, 16 add the network mask from
  // version 4 on. Versions below 1 give size 0 and empty masks. For version 3, 3 << 13 sets bits
  // 13 and 14.
  const Case cases[] = {
      {0, 0, 0, 0},
      {-1, 0, 0, 0},
      {1, kFirst, 0, 8},
      {2, kFirst | 1ULL << 13, 0, 8},    // + linking or renaming across directories
      {3, kFirst | 3ULL << 13, 0, 8},    // + truncating
      {4, kFirst | 3ULL << 13, 1, 16},   // + binding a TCP port
      {5, kFirst | 7ULL << 13, 1, 16},   // + device ioctls
      {11, kFirst | 7ULL << 13, 1, 16},  // later rights stay granted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.abi));
    const VersionedRuleset versioned = rulesetFor(c.abi);
    EXPECT_EQ(versioned.ruleset.handledAccessFs, c.fs);
    EXPECT_EQ(versioned.ruleset.handledAccessNet, c.net);
    EXPECT_EQ(versioned.size, c.size);
    EXPECT_EQ(versioned.ruleset.handledAccessFs & kRead, 0U);
    EXPECT_EQ(versioned.ruleset.handledAccessNet & kConnectTcp, 0U);
  }
}

// ---- a kernel played by the test -------------------------------------------

/// What the played kernel answers: each errno, if not 0, fails its call.
struct Script {
  // With the defaults each step succeeds at version 5, so a test sets just the field it wants to
  // differ.
  int versionErrno = 0;
  long version = 5;
  int noNewPrivilegesErrno = 0;
  int rulesetErrno = 0;
  int restrictErrno = 0;
};
/// What the program asked of it.
struct Record {
  int noNewPrivilegesCalls = 0;
  int rulesetsCreated = 0;
  std::vector<int> restrictedWith;
  // The descriptor handed out last, kept so that a test can ask afterwards whether it was closed;
  // -1 while none was handed out.
  int descriptor = -1;
};
// Kernel holds plain function pointers, which carry no state, so the played functions reach their
// script and their log through these globals.
Script script;
Record record;

void play(const Script& next) {
  script = next;
  record = Record{};
}

long fail(int error) {
  errno = error;
  return -1;
}

long playedCreateRuleset(const Ruleset* ruleset, std::size_t, std::uint32_t flags) {
  // Nonzero flags mean the version query, which is answered before the ruleset is looked at
  // because the query passes a null one.
  if (flags != 0) return script.versionErrno != 0 ? fail(script.versionErrno) : script.version;
  if (ruleset == nullptr) return fail(EINVAL);
  if (script.rulesetErrno != 0) return fail(script.rulesetErrno);
  // Counted after the scripted refusal, so the number covers rulesets granted, not asked for.
  ++record.rulesetsCreated;
  // A real descriptor, so that closing it has an effect isOpen() can observe.
  record.descriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);
  return record.descriptor;
}

long playedRestrictSelf(int ruleset, std::uint32_t) {
  // Logged before the answer is chosen: a refused call is recorded too, which is why the "restrict
  // self" case expects one entry.
  record.restrictedWith.push_back(ruleset);
  return script.restrictErrno != 0 ? fail(script.restrictErrno) : 0;
}

long playedNoNewPrivileges() {
  ++record.noNewPrivilegesCalls;
  return script.noNewPrivilegesErrno != 0 ? fail(script.noNewPrivilegesErrno) : 0;
}

constexpr Kernel kPlayedKernel{playedCreateRuleset, playedRestrictSelf, playedNoNewPrivileges};

/// A kernel whose version query fails with `error`.
Script without(int error) {
  Script s;
  s.versionErrno = error;
  return s;
}

bool isOpen(int descriptor) {
  // F_GETFD changes nothing and fails on a closed number. The answer holds as long as no later
  // open has been given the same number.
  return fcntl(descriptor, F_GETFD) != -1;
}

TEST(Fallback, AKernelWithoutLandlockIsLeftAsItWas) {
  // Not built in (ENOSYS), or built in but not among the active security
  // modules (EOPNOTSUPP).
  for (const int error : {ENOSYS, EOPNOTSUPP}) {
    SCOPED_TRACE(error);
    play(without(error));
    // A marker that differs from both scripted errors, so a leaked errno would show in the check
    // after the call.
    errno = EINTR;
    EXPECT_EQ(giveUpWritingAndExecuting(kPlayedKernel), 0);
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(record.noNewPrivilegesCalls, 0);
    EXPECT_EQ(record.rulesetsCreated, 0);
    EXPECT_TRUE(record.restrictedWith.empty());
  }
}

TEST(Fallback, ARefusedStepLeavesTheProcessRunningAndNoDescriptorOpen) {
  struct Case {
    const char* step;
    // Points at the Script field that makes this step fail, so one loop can break a different step
    // in each case.
    int Script::*fails;
    int error;
    int rulesets;
    std::size_t restricts;
  };
  // The counts show how far the sequence got. Refusing privileges or the ruleset leaves nothing to
  // restrict with (0, 0); refusing the last step comes after one ruleset and one attempt (1, 1).
  const Case cases[] = {
      {"no new privileges", &Script::noNewPrivilegesErrno, EINVAL, 0, 0},
      {"ruleset", &Script::rulesetErrno, EINVAL, 0, 0},
      {"restrict self", &Script::restrictErrno, EPERM, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    Script s;
    s.*c.fails = c.error;
    play(s);
    errno = EINTR;
    EXPECT_EQ(giveUpWritingAndExecuting(kPlayedKernel), 0);
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(record.rulesetsCreated, c.rulesets);
    EXPECT_EQ(record.restrictedWith.size(), c.restricts);
    if (record.descriptor >= 0) {
      EXPECT_FALSE(isOpen(record.descriptor));
    }
  }
}

TEST(Fallback, AnAcceptingKernelGetsTheRulesetOnceAndItIsClosedAfterwards) {
  Script s;
  s.version = 4;
  play(s);
  EXPECT_EQ(giveUpWritingAndExecuting(kPlayedKernel), 4);
  EXPECT_EQ(record.noNewPrivilegesCalls, 1);
  // Comparing with a one-element vector checks two things at once: there was one call, and it
  // received the descriptor that was handed out.
  ASSERT_EQ(record.restrictedWith, std::vector<int>{record.descriptor});
  EXPECT_FALSE(isOpen(record.descriptor));
}

// ---- what a restricted process can still do, in a child process ------------

/// One thing a process tries: 0 when it works, else the errno it failed with.
struct Probe {
  std::string name;
  std::function<int()> attempt;
  int restricted;  // the result expected under the restriction
  // On a kernel older than this the probe is expected to succeed: with version 3, binding (since
  // 4) should give 0.
  long since = 1;  // the Landlock version that restricts it
};

// Has to wrap the call directly, since any call in between could overwrite errno.
int result(long status) {
  return status < 0 ? errno : 0;
}

int openResult(const fs::path& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

int readResult(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char byte = 0;
  const ssize_t got = read(fd, &byte, 1);
  close(fd);
  // One byte must really arrive; an empty file or a failed read counts as EIO although the open
  // succeeded.
  return got == 1 ? 0 : EIO;
}

int executeResult(const char* program) {
  const pid_t child = fork();
  if (child == 0) {
    execl(program, program, static_cast<char*>(nullptr));
    // Reached only when execl fails. The exit status carries the errno to the parent, and _exit
    // keeps the forked copy from flushing buffers or running exit handlers that belong to its
    // parent. A program that runs and exits with 0 reads as success.
    _exit(errno);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return ECHILD;
  return WEXITSTATUS(status);
}

// `port` is already in network byte order, as getsockname gives it; 0 lets the kernel pick a free
// port.
sockaddr_in loopback(in_port_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = port;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

int bindResult() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback(0);
  // The outcome is taken before close, which could change errno.
  const int outcome = result(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address));
  close(fd);
  return outcome;
}

int connectResult(in_port_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback(port);
  // Nobody calls accept: the kernel completes the connection from the listener's backlog.
  const int outcome =
      result(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address));
  close(fd);
  return outcome;
}

int listResult(const char* path) {
  DIR* dir = opendir(path);
  if (dir == nullptr) return errno;
  const bool any = readdir(dir) != nullptr;
  closedir(dir);
  return any ? 0 : EIO;
}

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  // On a pipe this ends when the last write end is closed, so the caller must close its own first.
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

/// A scratch folder with files to try, a file opened for writing as a shell's
/// `> file` is, and a listening port, all made before the restriction.
class Restricted : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, hence the writable string, which then holds the
    // folder's real name.
    std::string pattern = (fs::path(testing::TempDir()) / "sandbox-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    for (const char* name : {"existing", "to-remove", "to-rename"})
      ASSERT_EQ(openResult(dir_ / name, O_WRONLY | O_CREAT), 0);
    given_ = open((dir_ / "given").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(given_, 0);
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener_, reinterpret_cast<const sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener_, 4), 0);
    ASSERT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port_ = address.sin_port;
  }
  void TearDown() override {
    close(given_);
    close(listener_);
    fs::remove_all(dir_);
  }

  // Called once for the child's attempts and again in the parent for the expected results, so
  // names must be unique: they are the keys that match the two. Each changing probe uses its own
  // file name, so that where all of them succeed none spoils a later one. Lambdas copy `existing`,
  // a local they outlive.
  std::vector<Probe> probes() const {
    const fs::path existing = dir_ / "existing";
    return {
        {"create a file",
         [=, this] { return openResult(dir_ / "new", O_WRONLY | O_CREAT | O_EXCL); }, EACCES},
        {"open a file for writing", [=] { return openResult(existing, O_WRONLY); }, EACCES},
        {"open /dev/null for writing", [] { return openResult("/dev/null", O_WRONLY); }, EACCES},
        {"truncate a file", [=] { return result(truncate(existing.c_str(), 0)); }, EACCES, 3},
        {"remove a file", [this] { return result(unlink((dir_ / "to-remove").c_str())); }, EACCES},
        {"rename a file",
         [this] {
           return result(rename((dir_ / "to-rename").c_str(), (dir_ / "renamed").c_str()));
         },
         EACCES},
        {"link a file",
         [=, this] { return result(link(existing.c_str(), (dir_ / "linked").c_str())); }, EACCES},
        {"make a symbolic link",
         [this] { return result(symlink("existing", (dir_ / "symlink").c_str())); }, EACCES},
        {"make a directory", [this] { return result(mkdir((dir_ / "folder").c_str(), 0700)); },
         EACCES},
        {"make a fifo", [this] { return result(mkfifo((dir_ / "fifo").c_str(), 0600)); }, EACCES},
        {"execute /bin/true", [] { return executeResult("/bin/true"); }, EACCES},
        {"bind a TCP port", [] { return bindResult(); }, EACCES, 4},
        {"connect to a TCP port", [this] { return connectResult(port_); }, 0},
        {"read the trust store", [] { return readResult("/etc/ssl/certs/ca-certificates.crt"); },
         0},
        {"read a file under /etc", [] { return readResult("/etc/passwd"); }, 0},
        {"list /etc", [] { return listResult("/etc"); }, 0},
        {"write to a file opened before", [this] { return result(write(given_, "reply\n", 6)); },
         0},
        {"truncate a file opened before", [this] { return result(ftruncate(given_, 0)); }, 0},
        {"write to standard error", [] { return result(write(STDERR_FILENO, "shown\n", 6)); }, 0},
    };
  }

  struct ChildRun {
    std::map<std::string, int> results;  // what each probe gave
    std::string err;                     // all the child wrote to standard error
  };

  /// Restricts a child process through `kernel`, then runs every probe there,
  /// each reporting "name=errno" on its standard output.
  ChildRun runRestrictedChild(const Kernel& kernel) const {
    const std::vector<Probe> all = probes();
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    const pid_t child = fork();
    if (child == 0) {
      dup2(out[1], STDOUT_FILENO);
      // Redirected before the restriction, so that anything it printed would land in `err`.
      dup2(err[1], STDERR_FILENO);
      giveUpWritingAndExecuting(kernel);
      for (const Probe& probe : all) {
        const std::string line = probe.name + "=" + std::to_string(probe.attempt()) + "\n";
        if (write(STDOUT_FILENO, line.data(), line.size()) < 0) _exit(2);
      }
      _exit(0);
    }
    // While the parent held these write ends, readAll would never see the end of the pipes.
    close(out[1]);
    close(err[1]);
    ChildRun run;
    // Standard output is read to its end first, so what the child writes to standard error has to
    // fit in the pipe's buffer meanwhile.
    const std::string text = readAll(out[0]);
    run.err = readAll(err[0]);
    close(out[0]);
    close(err[0]);
    int status = -1;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = text.substr(start, end - start);
      // Splits at the last '=', so a probe name may contain one: "make a fifo=13" gives the key
      // "make a fifo" and the value 13.
      const std::size_t equals = line.rfind('=');
      run.results[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
    }
    return run;
  }

  fs::path dir_;
  int given_ = -1;
  int listener_ = -1;
  in_port_t port_ = 0;
};

TEST_F(Restricted, WritingExecutingAndBindingAreRefusedReadingConnectingAndTheStreamsStay) {
  // Flag 1 with a null ruleset and size 0 asks for the version and creates nothing, so the parent
  // stays unrestricted.
  const long abi = runningKernel().createRuleset(nullptr, 0, 1);
  if (abi < 1) GTEST_SKIP() << "this kernel has no Landlock (errno " << errno << ")";
  const ChildRun run = runRestrictedChild(runningKernel());
  for (const Probe& probe : probes()) {
    SCOPED_TRACE(probe.name);
    ASSERT_EQ(run.results.count(probe.name), 1U);
    EXPECT_EQ(run.results.at(probe.name), abi >= probe.since ? probe.restricted : 0);
  }
  EXPECT_EQ(run.err, "shown\n");
}

TEST_F(Restricted, WithoutLandlockEverythingWorksAndNothingIsWritten) {
  // Set before the fork, so the child gets the script in its copy of memory. What it logs in
  // `record` stays in the child.
  play(without(ENOSYS));
  const ChildRun run = runRestrictedChild(kPlayedKernel);
  for (const Probe& probe : probes()) {
    SCOPED_TRACE(probe.name);
    ASSERT_EQ(run.results.count(probe.name), 1U);
    EXPECT_EQ(run.results.at(probe.name), 0);
  }
  // The one line is the probe's own, which shows that the failed restriction printed nothing.
  EXPECT_EQ(run.err, "shown\n");
}

}  // namespace
}  // namespace viravi::sandbox
