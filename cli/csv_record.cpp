/*
 * Parses one record in a single forward pass. LineReader hands over one normalized line at a time,
 * and readCsvRecord cuts fields off its front until the line ends outside quotes. Once the record
 * has begun, only an open quoted field makes it ask for another line, so input after the record is
 * ignored. The view being cut points into the buffer holding the current line and must be set
 * again whenever that buffer changes. Line and column are tracked alongside for parseError.
 */
#include "cli/csv_record.h"

namespace viravi::cli {
namespace {

constexpr std::string_view kBareQuote = "bare \" in non-quoted-field";
constexpr std::string_view kQuote = "extraneous or missing \" in quoted-field";

std::string parseError(int recordLine, int line, int column, std::string_view reason) {
  std::string out;
  if (recordLine != line) out = "record on line " + std::to_string(recordLine) + "; ";
  out += "parse error on line " + std::to_string(line) + ", column " + std::to_string(column) +
         ": " + std::string(reason);
  return out;
}

/// Hands out the input line by line, the way the record rules count lines: each
/// line keeps its line feed, "\r\n" becomes "\n", and a carriage return
/// just before the end of the input is dropped.
class LineReader {
 public:
  explicit LineReader(std::string_view input) : rest_(input) {}

  /// False when the input is used up (the line is then empty).
  bool next(std::string& line) {
    line.clear();
    if (rest_.empty()) return false;
    const std::size_t nl = rest_.find('\n');
    const std::size_t take = nl == std::string_view::npos ? rest_.size() : nl + 1;
    line.assign(rest_.substr(0, take));
    rest_.remove_prefix(take);
    // Runs only for a last line without a line feed. A lone "\r" thus becomes an empty line, yet
    // the call still returns true and counts it.
    if (nl == std::string_view::npos && line.back() == '\r') line.pop_back();
    ++lineNumber_;
    const std::size_t n = line.size();
    if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
      line[n - 2] = '\n';
      line.pop_back();
    }
    return true;
  }

  int lineNumber() const { return lineNumber_; }

 private:
  std::string_view rest_;
  int lineNumber_ = 0;
};

std::size_t lengthNL(std::string_view line) {
  return !line.empty() && line.back() == '\n' ? 1 : 0;
}

}  // namespace

std::optional<std::string> readCsvRecord(std::string_view value, std::vector<std::string>& items) {
  items.clear();
  if (value.empty()) return std::nullopt;

  LineReader reader(value);
  std::string buffer;
  // Line breaks before the first field are skipped; nothing else means EOF.
  bool more = false;
  // A blank line has nothing but its optional line feed: "\n" gives 1 == 1, and the empty line
  // left from a lone "\r" gives 0 == 0.
  while ((more = reader.next(buffer)) && buffer.size() == lengthNL(buffer)) {
  }
  if (!more) return "EOF";

  std::string_view line = buffer;
  const int recordLine = reader.lineNumber();
  int posLine = recordLine;
  int posCol = 1;
  std::string field;
  for (;;) {
    if (line.empty() || line[0] != '"') {
      const std::size_t comma = line.find(',');
      std::string_view text = line;
      if (comma != std::string_view::npos) {
        text = text.substr(0, comma);
      } else {
        text.remove_suffix(lengthNL(text));
      }
      if (const std::size_t q = text.find('"'); q != std::string_view::npos) {
        // For a,b"c the comma moved posCol to 3 and q is 1, so column 4 is named.
        return parseError(recordLine, reader.lineNumber(), posCol + static_cast<int>(q),
                          kBareQuote);
      }
      items.emplace_back(text);
      if (comma == std::string_view::npos) return std::nullopt;
      // After "a," the line is empty, and the next turn adds the empty last field.
      line.remove_prefix(comma + 1);
      posCol += static_cast<int>(comma) + 1;
      continue;
    }

    // A quoted field, possibly running over several lines.
    field.clear();
    line.remove_prefix(1);
    posCol += 1;
    for (;;) {
      const std::size_t q = line.find('"');
      if (q != std::string_view::npos) {
        field.append(line.substr(0, q));
        line.remove_prefix(q + 1);
        posCol += static_cast<int>(q) + 1;
        if (!line.empty() && line[0] == '"') {
          field += '"';
          line.remove_prefix(1);
          posCol += 1;
        } else if (!line.empty() && line[0] == ',') {
          line.remove_prefix(1);
          posCol += 1;
          items.push_back(field);
          break;
        } else if (lengthNL(line) == line.size()) {
          items.push_back(field);
          return std::nullopt;
        } else {
          // posCol is already past the closing quote, so one is taken off: for "a"b it has reached
          // 4 and column 3 is reported.
          return parseError(recordLine, reader.lineNumber(), posCol - 1, kQuote);
        }
      } else if (!line.empty()) {
        // Copied before the buffer is replaced, since line points into it.
        field.append(line);
        posCol += static_cast<int>(line.size());
        std::string nextLine;
        reader.next(nextLine);
        buffer = std::move(nextLine);
        line = buffer;
        // Without a further line the position stays at the end of the old one, and the next turn
        // reports the open quote there.
        if (!line.empty()) {
          ++posLine;
          posCol = 1;
        }
      } else {
        return parseError(recordLine, posLine, posCol, kQuote);
      }
    }
  }
}

}  // namespace viravi::cli
