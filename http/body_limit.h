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

/// Appends bytes to body unless that would take it past limit bytes, in
/// which case it leaves body as it was and returns false.
inline bool appendWithin(std::string& body, std::string_view bytes, std::size_t limit) {
  if (bytes.size() > limit || body.size() > limit - bytes.size()) return false;
  body.append(bytes);
  return true;
}

}  // namespace viravi::http
