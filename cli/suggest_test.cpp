/*
 * Checks the distance function on its own, then the suggestions and their text against TestTool's
 * tree. The fixture completes a fresh tree before each test, so hiding a command in one test
 * cannot affect another.
 */
#include "cli/suggest.h"

#include <gtest/gtest.h>

#include "cli/builtins.h"
#include "cli/test_tool.h"

namespace viravi::cli {
namespace {

TEST(EditDistanceTest, CountsByteEdits) {
  EXPECT_EQ(editDistance("", ""), 0u);
  EXPECT_EQ(editDistance("nte", "note"), 1u);
  EXPECT_EQ(editDistance("tail", "tag"), 2u);
  EXPECT_EQ(editDistance("kitten", "sitting"), 3u);
  EXPECT_EQ(editDistance("abc", ""), 3u);
  EXPECT_EQ(editDistance("", "abc"), 3u);
  EXPECT_EQ(editDistance("中", "zh"), 3u);  // three bytes against two
}

class SuggestTest : public ::testing::Test {
 protected:
  void SetUp() override { completeTree(Program{.root = tool_.root()}, {}); }
  testing::TestTool tool_;
  // Declared after tool_, because its initialiser takes the root from the constructed tool.
  Command* root_ = &tool_.root();
};

struct SuggestCase {
  std::string typed;
  std::vector<std::string> names;
};

TEST_F(SuggestTest, FollowsAttachmentOrderAndIgnoresCase) {
  // `tail` is one edit from `mail` and two from `tag`, while `mai` becomes `tag` by replacing the
  // m and the i.
  const SuggestCase cases[] = {
      {"nte", {"note"}},
      {"tail", {"mail", "tag"}},
      {"STATUS", {"status"}},
      {"st", {"status"}},
      {"nosuch", {}},
      {"x", {}},
      {"comp", {"completion"}},
      {"hlp", {}},  // `help` is never suggested
      {"MAI", {"mail", "tag"}},
      {"notes", {"note"}},
      {"\xff", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(suggestionsFor(*root_, c.typed), c.names) << c.typed;
}

TEST_F(SuggestTest, HiddenChildrenAreNeverSuggested) {
  root_->findChild("status")->hidden = true;
  EXPECT_EQ(suggestionsFor(*root_, "status"), std::vector<std::string>{});
}

TEST_F(SuggestTest, BlockListsEachNameOnATabbedLine) {
  EXPECT_EQ(suggestionBlock(*root_, "tail"), "\n\nDid you mean this?\n\tmail\n\ttag\n");
  EXPECT_EQ(suggestionBlock(*root_, "nosuch"), "");
}

// The distance row is sized by the command name, so a 100,000-byte word costs time but little
// memory.
TEST_F(SuggestTest, LongTypedWordsStayCheap) {
  EXPECT_EQ(suggestionsFor(*root_, std::string(100000, 's')), std::vector<std::string>{});
}

}  // namespace
}  // namespace viravi::cli
