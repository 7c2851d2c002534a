#include "sandbox/landlock.h"

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#if __has_include(<linux/landlock.h>)
#include <linux/landlock.h>
#endif

namespace viravi::sandbox {
namespace {

// The kernel's values, written out: the headers of older systems (Debian
// 12's among them) stop before truncation, device ioctls and network rules,
// while the kernel the program meets may have them all.
constexpr std::uint32_t kAskVersion = 1U << 0;
constexpr std::uint64_t kExecute = 1ULL << 0;
constexpr std::uint64_t kWriteFile = 1ULL << 1;
constexpr std::uint64_t kReadFile = 1ULL << 2;
constexpr std::uint64_t kReadDir = 1ULL << 3;
// Removing, and making each kind of file (directory, regular file, socket,
// fifo, block and character device, symbolic link): bits 4 to 12.
constexpr std::uint64_t kRemoveAndMake =
    ((1ULL << 13) - 1) & ~(kExecute | kWriteFile | kReadFile | kReadDir);
constexpr std::uint64_t kRefer = 1ULL << 13;     // version 2
constexpr std::uint64_t kTruncate = 1ULL << 14;  // version 3
constexpr std::uint64_t kIoctlDev = 1ULL << 15;  // version 5
constexpr std::uint64_t kBindTcp = 1ULL << 0;    // version 4, a network right

#ifdef LANDLOCK_ACCESS_FS_MAKE_SYM
static_assert(kAskVersion == LANDLOCK_CREATE_RULESET_VERSION);
static_assert(kExecute == LANDLOCK_ACCESS_FS_EXECUTE &&
              kWriteFile == LANDLOCK_ACCESS_FS_WRITE_FILE);
static_assert(kReadFile == LANDLOCK_ACCESS_FS_READ_FILE && kReadDir == LANDLOCK_ACCESS_FS_READ_DIR);
static_assert(kRemoveAndMake == (LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                                 LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR |
                                 LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
                                 LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
                                 LANDLOCK_ACCESS_FS_MAKE_SYM));
#endif
#ifdef LANDLOCK_ACCESS_FS_REFER
static_assert(kRefer == LANDLOCK_ACCESS_FS_REFER);
#endif
#ifdef LANDLOCK_ACCESS_FS_TRUNCATE
static_assert(kTruncate == LANDLOCK_ACCESS_FS_TRUNCATE);
#endif
#ifdef LANDLOCK_ACCESS_FS_IOCTL_DEV
static_assert(kIoctlDev == LANDLOCK_ACCESS_FS_IOCTL_DEV);
#endif
#ifdef LANDLOCK_ACCESS_NET_BIND_TCP
static_assert(kBindTcp == LANDLOCK_ACCESS_NET_BIND_TCP);
#endif
static_assert(sizeof(Ruleset) == 16, "the kernel's layout: two 64-bit masks");

long createRuleset(const Ruleset* ruleset, std::size_t size, std::uint32_t flags) {
#ifdef SYS_landlock_create_ruleset
  return syscall(SYS_landlock_create_ruleset, ruleset, size, flags);
#else
  errno = ENOSYS;
  return -1;
#endif
}

long restrictSelf(int ruleset, std::uint32_t flags) {
#ifdef SYS_landlock_restrict_self
  return syscall(SYS_landlock_restrict_self, ruleset, flags);
#else
  errno = ENOSYS;
  return -1;
#endif
}

long setNoNewPrivileges() {
  return prctl(PR_SET_NO_NEW_PRIVS, 1UL, 0UL, 0UL, 0UL);
}

}  // namespace

VersionedRuleset rulesetFor(long abi) {
  VersionedRuleset versioned;
  if (abi < 1) return versioned;
  Ruleset& ruleset = versioned.ruleset;
  ruleset.handledAccessFs = kExecute | kWriteFile | kRemoveAndMake;
  if (abi >= 2) ruleset.handledAccessFs |= kRefer;
  if (abi >= 3) ruleset.handledAccessFs |= kTruncate;
  if (abi >= 5) ruleset.handledAccessFs |= kIoctlDev;
  // Connecting stays granted: it is what the program is for.
  if (abi >= 4) ruleset.handledAccessNet = kBindTcp;
  // A kernel refuses a ruleset longer than it knows (E2BIG) unless the bytes
  // it does not know are zero; telling it the length of its own version keeps
  // that rule out of the picture.
  versioned.size = abi >= 4 ? sizeof(Ruleset) : sizeof(ruleset.handledAccessFs);
  return versioned;
}

const Kernel& runningKernel() {
  static constexpr Kernel kernel{createRuleset, restrictSelf, setNoNewPrivileges};
  return kernel;
}

long giveUpWritingAndExecuting(const Kernel& kernel) {
  // Each failure below leaves the process as it was, and says nothing: a
  // kernel without Landlock, or one that refuses it, must change nothing
  // that a user sees. errno is put back, so that no later message can show
  // a cause from here.
  const int savedErrno = errno;
  long applied = 0;
  const long abi = kernel.createRuleset(nullptr, 0, kAskVersion);
  if (abi >= 1 && kernel.setNoNewPrivileges() == 0) {
    const VersionedRuleset versioned = rulesetFor(abi);
    const long ruleset = kernel.createRuleset(&versioned.ruleset, versioned.size, 0);
    if (ruleset >= 0) {
      const int descriptor = static_cast<int>(ruleset);
      if (kernel.restrictSelf(descriptor, 0) == 0) applied = abi;
      close(descriptor);
    }
  }
  errno = savedErrno;
  return applied;
}

}  // namespace viravi::sandbox
