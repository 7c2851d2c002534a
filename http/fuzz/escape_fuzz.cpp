// libFuzzer target: the escapers of path segments and query values leave
// their own safe bytes (ASCII letters, digits and "-._~", and for a path
// segment also "!$&'()*+,;=:") as they are and write every other byte as
// "%XX" with upper-case hex digits, so their output holds only those bytes
// and decodes back to the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/escape.h"

namespace {

bool isUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

bool isSegmentSafe(char c) {
  return isUnreserved(c) || std::string_view("!$&'()*+,;=:").find(c) != std::string_view::npos;
}

int upperHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void fail(const char* escaper, const char* what, std::string_view escaped) {
  std::fprintf(stderr, "escape_fuzz: %s: %s: %.*s\n", escaper, what,
               static_cast<int>(escaped.size()), escaped.data());
  std::abort();
}

void check(const char* escaper, std::string_view value, const std::string& escaped,
           bool (*safe)(char)) {
  std::string decoded;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    if (safe(c)) {
      decoded += c;
      continue;
    }
    if (c != '%' || i + 2 >= escaped.size() || upperHexValue(escaped[i + 1]) < 0 ||
        upperHexValue(escaped[i + 2]) < 0) {
      fail(escaper, "a byte that is neither safe nor a full upper-case escape", escaped);
    }
    const char byte =
        static_cast<char>(upperHexValue(escaped[i + 1]) * 16 + upperHexValue(escaped[i + 2]));
    // Escaping a safe byte would not be wrong for a server, but it is not
    // what the node's addresses are compared against.
    if (safe(byte)) fail(escaper, "a safe byte was escaped", escaped);
    decoded += byte;
    i += 2;
  }
  if (decoded != value) fail(escaper, "the output does not decode to the input", escaped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  check("queryEscape", value, viravi::http::queryEscape(value), isUnreserved);
  check("pathSegmentEscape", value, viravi::http::pathSegmentEscape(value), isSegmentSafe);
  return 0;
}
