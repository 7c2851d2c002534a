// Percent-encoding of what goes into a request address: the segments of a
// path and the keys and values of a query as the caller gives them, and the
// bytes of a formed address that may not stand in a request line. Every
// escape is "%XX" with upper-case hex digits.
#pragma once

#include <string>
#include <string_view>

namespace viravi::http {

/// A path segment with every byte but ASCII letters, digits and
/// "-._~!$&'()*+,;=:" escaped: a "/" inside it cannot start another segment,
/// nor a "?" the query, and no "@" can make the path look like the rest of a
/// password (maskCutPassword).
std::string pathSegmentEscape(std::string_view segment);

/// A query key or value with every byte but ASCII letters, digits and "-._~"
/// escaped.
std::string queryEscape(std::string_view value);

/// Appends part of a formed address with the bytes escaped that may not
/// stand in a request line or that the HTTP engine refuses: control bytes,
/// space, DEL, bytes beyond ASCII and '"' '<' '>' '\' '^' '`' '{' '|' '}'.
/// Existing escapes and the reserved characters stay as they are.
void appendWireEscaped(std::string& out, std::string_view text);

}  // namespace viravi::http
