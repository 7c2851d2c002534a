// Suggestions for an unrecognised first command word.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace viravi::cli {

/// Levenshtein distance over bytes (insertion, deletion, substitution cost 1).
std::size_t editDistance(std::string_view a, std::string_view b);

/// Names of the root's available children, in attachment order, that are
/// within edit distance 2 of `typed` or begin with it, both lower-cased.
std::vector<std::string> suggestionsFor(const Command& root, std::string_view typed);

/// "\n\nDid you mean this?\n" and "\t<name>\n" per suggestion; empty for none.
std::string suggestionBlock(const Command& root, std::string_view typed);

}  // namespace viravi::cli
