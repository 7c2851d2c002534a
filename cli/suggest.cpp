#include "cli/suggest.h"

#include <algorithm>
#include <numeric>

#include "cli/help.h"
#include "text/unicode.h"

namespace viravi::cli {

namespace unicode = text::unicode;
namespace {

constexpr std::size_t kMaxDistance = 2;

}  // namespace

std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // One row stands in for the whole table: diagonal keeps the previous row's value at j - 1,
    // which the loop has already overwritten.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = a[i - 1] == b[j - 1] ? diagonal : 1 + std::min({above, row[j - 1], diagonal});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<std::string> suggestionsFor(const Command& root, std::string_view typed) {
  const std::string lowerTyped = unicode::toLower(typed);
  std::vector<std::string> names;
  for (const auto& child : root.children()) {
    if (!isAvailable(*child)) continue;
    const std::string name(child->name());
    const std::string lowerName = unicode::toLower(name);
    if (editDistance(lowerTyped, lowerName) <= kMaxDistance ||
        lowerName.compare(0, lowerTyped.size(), lowerTyped) == 0) {
      names.push_back(name);
    }
  }
  return names;
}

std::string suggestionBlock(const Command& root, std::string_view typed) {
  const std::vector<std::string> names = suggestionsFor(root, typed);
  if (names.empty()) return "";
  std::string block = "\n\nDid you mean this?\n";
  for (const std::string& name : names) block += "\t" + name + "\n";
  return block;
}

}  // namespace viravi::cli
