/*
 * Builds short display text from a duration, a string or nothing at all, with no state between
 * calls.
 */
#include "commands/text_format.h"

namespace viravi::commands {

std::string formatUptime(int64_t seconds) {
  // Negative values end here too, so -3600 gives "-3600s" and the divisions below see 60 or more.
  if (seconds < 60) return std::to_string(seconds) + "s";
  if (seconds < 3600) {
    return std::to_string(seconds / 60) + "m" + std::to_string(seconds % 60) + "s";
  }
  return std::to_string(seconds / 3600) + "h" + std::to_string(seconds % 3600 / 60) + "m";
}

std::string shorten(std::string_view s, std::size_t n) {
  if (s.size() <= n) return std::string(s);
  std::string cut(s.substr(0, n));
  cut.append("...");
  return cut;
}

std::string_view ruleLine() {
  return "────────────────────────────────────";
}

}  // namespace viravi::commands
