// libcurl is loaded on first use; see curl_loader.cpp.
#pragma once

#include <optional>
#include <string>

namespace viravi::client {

/// Why libcurl cannot be used (it is missing or incomplete), or nothing when
/// it can. The first call loads it.
std::optional<std::string> curlLoadFailure();

}  // namespace viravi::client
