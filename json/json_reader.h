// The one JSON reader of viravi. It checks a body against the reading rules
// and reports what it finds, token by token, to a handler: the value builder
// behind parseJson and the index behind printJson both consume it, so the
// rules of what is JSON live here and nowhere else.
//
// It never recurses: open arrays and objects are kept on an explicit stack,
// so a body nested 10000 levels deep costs 10000 bytes, not 10000 frames.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "json/json_number.h"
#include "json/json_scan.h"
#include "json/json_text.h"
#include "text/unicode.h"

namespace viravi::json {

/// Deepest nesting of arrays and objects that still reads.
inline constexpr std::size_t kMaxDepth = 10000;

/// A string as it stands in the body.
struct StringToken {
  std::string_view raw;    ///< the bytes between the quotes, escapes undecoded
  std::size_t offset = 0;  ///< position of the opening quote in the body
  bool hasEscape = false;
  bool hasNonAscii = false;
  /// True when raw already is the decoded text (no escape, valid UTF-8).
  bool isPlainText() const {
    return !hasEscape && (!hasNonAscii || text::unicode::isValidUtf8(raw));
  }
};

/// A number as it stands in the body.
struct NumberToken {
  std::string_view literal;
  bool plainInteger = false;  ///< no fraction and no exponent
  double value = 0;           ///< the nearest double; only for handlers with kWantsNumberValues
  bool inRange = true;        ///< false: beyond a double (only for tolerant handlers)
};

/// A handler that declares kToleratesHugeNumbers true gets numbers beyond a
/// double's range as tokens with inRange false; for every other handler such
/// a number ends the read as a failure.
template <class Handler>
constexpr bool toleratesHugeNumbers() {
  if constexpr (requires { Handler::kToleratesHugeNumbers; }) {
    return Handler::kToleratesHugeNumbers;
  } else {
    return false;
  }
}

/// What the reader reports to. Events arrive in body order; onBeginObject
/// gets the position of the "{". After a failure nothing more is reported,
/// but events before it have been delivered. kWantsNumberValues asks for
/// NumberToken::value on every number (it costs a conversion each).
template <class Handler>
concept JsonHandler = requires(Handler handler, const NumberToken& number, const StringToken& text,
                               std::size_t offset) {
  { Handler::kWantsNumberValues } -> std::convertible_to<bool>;
  handler.onNull();
  handler.onBool(true);
  handler.onNumber(number);
  handler.onString(text);
  handler.onKey(text);
  handler.onBeginObject(offset);
  handler.onEndObject();
  handler.onBeginArray();
  handler.onEndArray();
};

namespace detail {

inline bool isJsonSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}
inline bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
inline bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// Doubles reach about 1.8e308: any number below 10^308 is in range.
inline constexpr int64_t kDecimalDigitsAlwaysInRange = 308;
/// Exponents are clamped here while read; far beyond any double's range.
inline constexpr int64_t kExponentSaturation = 1'000'000'000;

template <JsonHandler Handler>
class Reader {
 public:
  Reader(std::string_view body, Handler& handler)
      : handler_(handler), begin_(body.data()), p_(body.data()), end_(body.data() + body.size()) {}

  bool run() {
    skipSpace();
    for (;;) {
      switch (readValue()) {
        case Read::kFailed:
          return false;
        case Read::kOpened:
          continue;  // its first element is due
        case Read::kComplete:
          break;
      }
      if (!afterValue()) return false;
      if (stack_.empty()) return p_ == end_;
    }
  }

 private:
  enum Container : unsigned char { kArray, kObject };
  enum class Read { kFailed, kComplete, kOpened };

  static Read completeIf(bool ok) { return ok ? Read::kComplete : Read::kFailed; }

  // Reads a scalar or an empty container whole, or opens a non-empty
  // container and reads up to its first element.
  Read readValue() {
    if (p_ == end_) return Read::kFailed;
    switch (*p_) {
      case '{':
        if (stack_.size() >= kMaxDepth) return Read::kFailed;
        handler_.onBeginObject(static_cast<std::size_t>(p_ - begin_));
        ++p_;
        skipSpace();
        if (p_ < end_ && *p_ == '}') {
          ++p_;
          handler_.onEndObject();
          return Read::kComplete;
        }
        stack_.push_back(kObject);
        return readKey() ? Read::kOpened : Read::kFailed;
      case '[':
        if (stack_.size() >= kMaxDepth) return Read::kFailed;
        handler_.onBeginArray();
        ++p_;
        skipSpace();
        if (p_ < end_ && *p_ == ']') {
          ++p_;
          handler_.onEndArray();
          return Read::kComplete;
        }
        stack_.push_back(kArray);
        return Read::kOpened;
      case '"': {
        StringToken token;
        if (!readString(token)) return Read::kFailed;
        handler_.onString(token);
        return Read::kComplete;
      }
      case 't':
        if (!readWord("true")) return Read::kFailed;
        handler_.onBool(true);
        return Read::kComplete;
      case 'f':
        if (!readWord("false")) return Read::kFailed;
        handler_.onBool(false);
        return Read::kComplete;
      case 'n':
        if (!readWord("null")) return Read::kFailed;
        handler_.onNull();
        return Read::kComplete;
      default:
        return completeIf(readNumberToken());
    }
  }

  // After a complete value: closes the containers that end here and stops in
  // front of the next value, or after the top-level value. When this returns
  // true with a non-empty stack, a value is due at p_.
  bool afterValue() {
    for (;;) {
      skipSpace();
      if (stack_.empty()) return true;
      if (p_ == end_) return false;
      const char c = *p_;
      const bool inObject = stack_.back() == kObject;
      if (c == ',') {
        ++p_;
        skipSpace();
        return inObject ? readKey() : true;
      }
      if (c != (inObject ? '}' : ']')) return false;
      ++p_;
      stack_.pop_back();
      if (inObject) {
        handler_.onEndObject();
      } else {
        handler_.onEndArray();
      }
    }
  }

  // A member key, the colon and the white space up to the member's value.
  bool readKey() {
    if (p_ == end_ || *p_ != '"') return false;
    StringToken token;
    if (!readString(token)) return false;
    handler_.onKey(token);
    skipSpace();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    skipSpace();
    return true;
  }

  bool readString(StringToken& token) {
    const char* const start = ++p_;
    unsigned highBits = 0;
    for (;;) {
      p_ = skipStringBytes(p_, end_, highBits);
      if (p_ == end_) return false;
      if (*p_ == '"') break;
      if (*p_ != '\\' || !skipEscape()) return false;  // a raw control byte, or a bad escape
      token.hasEscape = true;
    }
    token.raw = std::string_view(start, static_cast<std::size_t>(p_ - start));
    token.offset = static_cast<std::size_t>(start - 1 - begin_);
    token.hasNonAscii = (highBits & 0x80) != 0;
    ++p_;
    return true;
  }

  bool skipEscape() {
    if (end_ - p_ < 2) return false;
    switch (p_[1]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        p_ += 2;
        return true;
      case 'u':
        if (end_ - p_ < 6) return false;
        for (int k = 2; k < 6; ++k) {
          if (!isHexDigit(p_[k])) return false;
        }
        p_ += 6;
        return true;
      default:
        return false;
    }
  }

  bool readNumberToken() {
    const char* const start = p_;
    if (*p_ == '-') ++p_;
    if (p_ == end_ || !isDigit(*p_)) return false;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    const auto integerDigits = static_cast<int64_t>(p_ - start) - (*start == '-');
    NumberToken token;
    token.plainInteger = true;
    if (p_ < end_ && *p_ == '.') {
      token.plainInteger = false;
      ++p_;
      if (!skipDigits()) return false;
    }
    int64_t exponent = 0;
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      token.plainInteger = false;
      ++p_;
      const bool negative = p_ < end_ && *p_ == '-';
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !isDigit(*p_)) return false;
      for (; p_ < end_ && isDigit(*p_); ++p_) {
        exponent = std::min<int64_t>(exponent * 10 + (*p_ - '0'), kExponentSaturation);
      }
      if (negative) exponent = -exponent;
    }
    token.literal = std::string_view(start, static_cast<std::size_t>(p_ - start));
    // The value is below 10^(integerDigits + exponent); only a number that
    // may reach beyond the largest double needs converting just to be checked.
    if (Handler::kWantsNumberValues || integerDigits + exponent > kDecimalDigitsAlwaysInRange) {
      const auto value = readNumber(token.literal);
      if (value) {
        token.value = *value;
      } else if constexpr (toleratesHugeNumbers<Handler>()) {
        token.inRange = false;
      } else {
        return false;
      }
    }
    handler_.onNumber(token);
    return true;
  }

  bool skipDigits() {
    if (p_ == end_ || !isDigit(*p_)) return false;
    while (p_ < end_ && isDigit(*p_)) ++p_;
    return true;
  }

  bool readWord(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    p_ += word.size();
    return true;
  }

  void skipSpace() {
    while (p_ < end_ && isJsonSpace(*p_)) ++p_;
  }

  Handler& handler_;
  const char* const begin_;
  const char* p_;
  const char* const end_;
  std::vector<Container> stack_;
};

}  // namespace detail

/// Reads body as exactly one JSON value, reporting its tokens to handler.
/// Returns false when the body breaks a reading rule.
template <JsonHandler Handler>
bool readJson(std::string_view body, Handler& handler) {
  return detail::Reader<Handler>(body, handler).run();
}

}  // namespace viravi::json
