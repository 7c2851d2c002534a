// How large a reply body may grow, and how it grows. No reply of the node
// comes near the limit: the largest ones (a long task list, a mailbox dump)
// are megabytes. Past it the reply is refused rather than held, so a broken
// or hostile node cannot fill the machine's memory, with a gzip bomb or with
// a body that never ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace viravi::http {

/// The most bytes a reply body may have, decoded or as sent.
inline constexpr std::size_t kMaxReplyBody = std::size_t{256} << 20;

/// The reason a reply is refused for its size.
inline std::string bodyTooLarge(std::size_t limit) {
  return "reply body too large: more than " + std::to_string(limit) + " bytes";
}

/// Room to start a body of unknown length with. A string doubles its room
/// whenever it runs out; starting from the limit halved as often as it
/// divides evenly (down to 64 KiB) makes the last doubling land on the limit
/// itself instead of up to twice beyond it, so a body at the limit holds no
/// more memory than the limit.
inline std::size_t firstRoom(std::size_t limit) {
  constexpr std::size_t kSmallest = std::size_t{64} << 10;
  while (limit > kSmallest && limit % 2 == 0) limit /= 2;
  return limit;
}

/// Appends bytes to body unless that would take it past limit bytes, in
/// which case it leaves body as it was and returns false.
inline bool appendWithin(std::string& body, std::string_view bytes, std::size_t limit) {
  if (bytes.size() > limit || body.size() > limit - bytes.size()) return false;
  body.append(bytes);
  return true;
}

}  // namespace viravi::http
