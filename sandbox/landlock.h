// What a run gives up once its command line is in hand: every file
// anywhere may still be read, but none may be written, truncated, created,
// removed, renamed, linked or executed, and no TCP port may be bound. Every
// reply a node sends is parsed by C libraries that are not ours (HTTP
// framing, TLS, proxies, gzip); a fault in one of them that a hostile node
// reaches then cannot plant a file or start a program. The kernel enforces
// it (Landlock, Linux 5.13 and later); the rights are named, not the system
// calls that remain, so a library that starts using a new call keeps
// working.
#pragma once

#include <cstddef>
#include <cstdint>

namespace viravi::sandbox {

/// The ruleset as the kernel reads it (struct landlock_ruleset_attr), up to
/// the network rights: the rights it handles are denied wherever no rule
/// grants them, and it gets no rules.
struct Ruleset {
  std::uint64_t handledAccessFs = 0;
  std::uint64_t handledAccessNet = 0;
};

/// The ruleset for one Landlock version and the length of it that version reads.
struct VersionedRuleset {
  Ruleset ruleset;
  std::size_t size = 0;
};

/// Every right of writing, executing and binding that Landlock version `abi`
/// knows (of those known when this was written; later ones stay granted).
VersionedRuleset rulesetFor(long abi);

/// The kernel calls the restriction makes; a test replaces them to play a
/// kernel without Landlock, or one that refuses a step.
struct Kernel {
  /// landlock_create_ruleset(2): a descriptor, the highest version when
  /// `flags` asks for it, or -1 with errno set.
  long (*createRuleset)(const Ruleset* ruleset, std::size_t size, std::uint32_t flags);
  /// landlock_restrict_self(2): 0, or -1 with errno set.
  long (*restrictSelf)(int ruleset, std::uint32_t flags);
  /// prctl(PR_SET_NO_NEW_PRIVS, 1), which restricting oneself requires: 0, or -1.
  long (*setNoNewPrivileges)();
};

/// The calls of the running kernel.
const Kernel& runningKernel();

/// Gives up writing, executing and binding for the calling thread and every
/// thread and process it starts later, at the highest Landlock version the
/// kernel offers, and returns that version. Where the kernel has no Landlock
/// or refuses a step, returns 0 and the process runs on as before. Writes
/// nothing, whatever happens.
long giveUpWritingAndExecuting(const Kernel& kernel = runningKernel());

}  // namespace viravi::sandbox
