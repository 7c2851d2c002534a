// Base64, as Basic authorization sends a user and a password.
#pragma once

#include <string>
#include <string_view>

namespace viravi::http {

/// Standard base64 (RFC 4648, "+" and "/") with "=" padding.
std::string base64Encode(std::string_view bytes);

}  // namespace viravi::http
