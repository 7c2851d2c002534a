// Small text helpers shared by the command renderers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace viravi::commands {

/// "%ds", "%dm%ds" or "%dh%dm" for a number of seconds.
std::string formatUptime(int64_t seconds);

/// The first n bytes of s followed by "..." when s is longer than n bytes;
/// s unchanged otherwise. Cuts bytes, even inside a multi-byte character.
std::string shorten(std::string_view s, std::size_t n);

/// 36 box-drawing horizontals, without the line end.
std::string_view ruleLine();

}  // namespace viravi::commands
