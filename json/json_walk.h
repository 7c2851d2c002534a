// Reading a body value by value without building a tree of it: a check that
// the body is JSON, then a walk that jumps from member to member and element
// to element over the body's own bytes. Code that needs a few values of a
// large reply (the record layouts) costs no memory beyond the body this way,
// whatever the body's shape.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "io/writer.h"

namespace viravi::json {

/// Whether body is exactly one JSON value by the reading rules, taking a
/// number beyond a double's range as well formed: the lenient readers of
/// records read such a number as null rather than refusing the body.
bool readsLeniently(std::string_view body);

/// What a value is, as the lenient readers see it.
enum class Kind { Null, False, True, Number, String, Array, Object };

/// Walks a body that readsLeniently accepted; it checks nothing itself.
/// Positions are byte offsets into the body, each at the first byte of a
/// value unless said otherwise.
class JsonWalk {
 public:
  explicit JsonWalk(std::string_view body) : body_(body) {}

  std::string_view body() const { return body_; }

  /// Position of the top-level value.
  std::size_t top() const { return skipSpace(0); }

  /// The kind of the value at pos; a number beyond a double's range is Null.
  Kind kindAt(std::size_t pos) const;

  /// Position just after the value at pos.
  std::size_t end(std::size_t pos) const;

  /// The bytes between the quotes of the string at pos, escapes undecoded.
  std::string_view stringAt(std::size_t pos) const {
    return body_.substr(pos + 1, closingQuote(pos) - pos - 1);
  }

  /// The literal of the number at pos.
  std::string_view numberAt(std::size_t pos) const;

  /// Calls visit(key, value) for each member of the object at pos in body
  /// order, key being the key's bytes between its quotes.
  template <class Visit>
  void forEachMember(std::size_t pos, Visit visit) const {
    std::size_t at = skipSpace(pos + 1);
    if (body_[at] == '}') return;
    for (;;) {
      const std::size_t quote = closingQuote(at);
      const std::size_t value = skipSpace(skipSpace(quote + 1) + 1);  // past the colon
      visit(body_.substr(at + 1, quote - at - 1), value);
      at = skipSpace(end(value));
      if (body_[at] == '}') return;
      at = skipSpace(at + 1);  // past the comma
    }
  }

  /// Calls visit(value) for each element of the array at pos in order.
  template <class Visit>
  void forEachElement(std::size_t pos, Visit visit) const {
    std::size_t at = skipSpace(pos + 1);
    if (body_[at] == ']') return;
    for (;;) {
      visit(at);
      at = skipSpace(end(at));
      if (body_[at] == ']') return;
      at = skipSpace(at + 1);
    }
  }

  std::size_t skipSpace(std::size_t pos) const;

  /// Position of the quote that closes the string whose opening quote is at pos.
  std::size_t closingQuote(std::size_t pos) const;

 private:
  std::string_view body_;
};

/// Writes the text of a JSON string given by its bytes between the quotes
/// (checked by the reader): escapes decoded, each byte that is not part of
/// valid UTF-8 as U+FFFD. The same bytes as appendDecodedString, without
/// holding them anywhere but in the output buffer.
void writeDecodedString(std::string_view raw, io::Writer& out);

/// Orders two JSON strings, given by their bytes between the quotes, by
/// their decoded texts (byte order, as std::string compares): <0, 0 or >0.
/// Decodes as it goes and holds nothing.
int compareDecoded(std::string_view a, std::string_view b);

/// Appends to out the decoded text of raw as appendDecodedString does, but
/// stops once out has grown by more than limit bytes (by at most four more):
/// enough to cut the text at limit bytes and to tell whether it is longer.
void appendDecodedPrefix(std::string_view raw, std::size_t limit, std::string& out);

}  // namespace viravi::json
