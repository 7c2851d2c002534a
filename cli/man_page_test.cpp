/*
 * Compares rendered roff with exact expected strings. Two tables test the escaping and the shell
 * quoting on their own; the other tests share a fixture that prepares a sample tool's command tree
 * in its constructor. A page is rendered anew at each request, from the tree and the settings as
 * they stand then, so a test first changes either one and then asks for the page. One test
 * compares a whole page, and the others look for fragments that span section borders, which pins
 * the order of the parts as well.
 */
#include "cli/man_page.h"

#include <gtest/gtest.h>

#include "cli/test_tool.h"

namespace viravi::cli {
namespace {

using testing::TestTool;

// Roff treats a dot or an apostrophe as a control character just at the start of a line. So
// "mid.dot" keeps its dot, while ".hidden" gets the zero-width \& in front. In "'quoted'" the
// first apostrophe needs both \& and \(aq, the last one \(aq alone. Letters and dashes beyond
// ASCII pass through, since the page declares itself UTF-8.
TEST(RoffEscapeTest, EveryCharacterPrintsAsTyped) {
  const std::pair<const char*, const char*> cases[] = {
      {"--node", "\\-\\-node"},
      {"C:\\dir", "C:\\edir"},
      {".hidden", "\\&.hidden"},
      {"'quoted'", "\\&\\(aqquoted\\(aq"},
      {"one\n.two\n'three", "one\n\\&.two\n\\&\\(aqthree"},
      {"mid.dot it's", "mid.dot it\\(aqs"},
      {"say \"hi\"", "say \\(dqhi\\(dq"},
      {"~/.zshrc ^x `y`", "\\(ti/.zshrc \\(hax \\(gay\\(ga"},
      {"Outil — 控制 façade", "Outil — 控制 façade"},
  };
  // The input goes into the failure message because all cases share this one line.
  for (const auto& [text, escaped] : cases) EXPECT_EQ(roffEscape(text), escaped) << text;
}

// A word is quoted whole or not at all. An apostrophe cannot stand inside single quotes, so the
// quotes close, \' follows and they open again: it's $HOME becomes 'it'\''s $HOME'. An empty word
// has to show as '' or the shell would drop it and the argument count would change.
TEST(CommandLine, QuotesWhatAShellWouldSplitOrExpand) {
  const std::pair<Example, std::string> cases[] = {
      {{{"group", "send", "grp-1", "release at 17:00"}},
       "viravi group send grp-1 'release at 17:00'"},
      {{{"a2a", "match", "-c", "wyr/bootstrap,wyr/dht"}},
       "viravi a2a match -c wyr/bootstrap,wyr/dht"},
      {{{"-n", "https://node.example.org:4002", "status"}},
       "viravi -n https://node.example.org:4002 status"},
      {{{"message", "send", "P", "it's $HOME"}}, "viravi message send P 'it'\\''s $HOME'"},
      {{{"group", "create", ""}}, "viravi group create ''"},
      {{{"group", "create", "*?~!"}}, "viravi group create '*?~!'"},
  };
  for (const auto& [example, line] : cases) EXPECT_EQ(commandLine("viravi", example), line);
}

class ManPageTest : public ::testing::Test {
 protected:
  ManPageTest() {
    settings_.date = "2026-01-02";
    settings_.source = "tool 1.2.3";
    settings_.environment = {{{"HTTP_PROXY", "http_proxy"}, "The proxy."}};
    // Ties ENVIRONMENT to commands that do work of their own: the leaf "note append" gets the
    // section, the group "note" does not.
    settings_.readsEnvironment = [](const Command& cmd) { return cmd.hasHandler(); };
    settings_.about = [](const Command& cmd) {
      return cmd.parent() == nullptr ? "What it is for.\n\nMore." : "";
    };
    // Has to come before any page is rendered or looked up: it attaches the built-in commands, and
    // the tests for "completion zsh" and "completion bash" find them in the tree by path.
    pages_ = prepareManPages(tool_.root());
  }

  // The path leaves out the tool's own name, so an empty path stands for the root.
  std::string pageOf(const std::string& path) { return manPage(tool_.find(path), settings_); }

  // The pointers in pages_ lead into this tree and hold only as long as it lives.
  TestTool tool_;
  ManPageSettings settings_;
  std::vector<const Command*> pages_;
};

TEST_F(ManPageTest, LeafPageCarriesItsUsageOptionsAndParent) {
  // The coding line must stay first, where preconv looks for it. The .nf and .fi pair keeps the
  // usage line from being refilled, and titles with a blank are quoted so that the macro takes
  // them as one argument. The root's --server stands under "Global options" because this command
  // inherits it.
  EXPECT_EQ(pageOf("note append"),
            ".\\\" -*- coding: UTF-8 -*-\n"
            ".\\\" Written from the command records of tool at build time; edit those, not "
            "this page.\n"
            ".TH \"TOOL\\-NOTE\\-APPEND\" 1 \"2026\\-01\\-02\" \"tool 1.2.3\" \"User Commands\"\n"
            ".nh\n"
            ".SH NAME\n"
            "tool\\-note\\-append \\- Append text to a note\n"
            ".SH SYNOPSIS\n"
            ".nf\n"
            "\\fBtool note append\\fR <note_id> <text> [flags]\n"
            ".fi\n"
            ".SH DESCRIPTION\n"
            "Append text to a note\n"
            ".SH OPTIONS\n"
            ".TP\n"
            "\\fB\\-h\\fR, \\fB\\-\\-help\\fR\n"
            "help for append\n"
            ".TP\n"
            "\\fB\\-i\\fR, \\fB\\-\\-id\\fR \\fIstring\\fR\n"
            "note ID\n"
            ".TP\n"
            "\\fB\\-t\\fR, \\fB\\-\\-text\\fR \\fIstring\\fR\n"
            "text to append\n"
            ".SS \"Global options\"\n"
            ".TP\n"
            "\\fB\\-s\\fR, \\fB\\-\\-server\\fR \\fIstring\\fR\n"
            "server address (default \\(dqhttp://localhost:8080\\(dq)\n"
            ".SH \"EXIT STATUS\"\n"
            ".TP\n"
            ".B 0\n"
            "The command succeeded, or help was shown.\n"
            ".TP\n"
            ".B 1\n"
            "The command failed; a message on standard error says why.\n"
            ".SH ENVIRONMENT\n"
            ".TP\n"
            "\\fBHTTP_PROXY\\fR, \\fBhttp_proxy\\fR\n"
            "The proxy.\n"
            ".SH \"SEE ALSO\"\n"
            ".na\n"
            ".BR tool\\-note (1)\n"
            ".ad\n");
}

TEST_F(ManPageTest, GroupPageListsAndLinksItsChildren) {
  const std::string page = pageOf("note");
  EXPECT_NE(page.find(".SH SYNOPSIS\n.nf\n\\fBtool note\\fR [command]\n.fi\n"), std::string::npos)
      << page;
  // The fragment runs on to the next section title, so an extra command or a paragraph after the
  // last one would fail the test.
  EXPECT_NE(page.find(".SH COMMANDS\n"
                      ".TP\n\\fBappend\\fR\nAppend text to a note\n"
                      ".TP\n\\fBcreate\\fR\nCreate a note\n"
                      ".TP\n\\fBopen\\fR\nOpen a note\n"
                      ".SH OPTIONS\n"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find(".SH ENVIRONMENT"), std::string::npos) << page;
  // The parent comes first, then the children in listing order, with a comma after each entry but
  // the last.
  EXPECT_NE(page.find(".SH \"SEE ALSO\"\n.na\n"
                      ".BR tool (1),\n"
                      ".BR tool\\-note\\-append (1),\n"
                      ".BR tool\\-note\\-create (1),\n"
                      ".BR tool\\-note\\-open (1)\n"),
            std::string::npos)
      << page;
}

TEST_F(ManPageTest, OverviewFollowsTheRootsDescriptionOnly) {
  // The blank line in the settings' text turns into a .PP request, as does the step from the
  // command's own description to that text.
  EXPECT_NE(pageOf("").find(".SH DESCRIPTION\n" + roffEscape(TestTool::kRootLong) +
                            "\n.PP\nWhat it is for.\n.PP\nMore.\n.SH COMMANDS\n"),
            std::string::npos)
      << pageOf("");
  EXPECT_EQ(pageOf("note").find("What it is for."), std::string::npos);
}

TEST_F(ManPageTest, RootPageTellsItsCommandsApartAndNamesEveryPage) {
  settings_.about = [](const Command& cmd) {
    return cmd.name() == "note" ? std::string("Notes are kept on the server.") : "";
  };
  const std::string root = pageOf("");
  // Under a .TP entry a further paragraph opens with .IP, which keeps the entry's indentation; .PP
  // would return to the left margin.
  EXPECT_NE(root.find(".TP\n\\fBnote\\fR\nWork with notes\n.IP\nNotes are kept on the server.\n"
                      ".TP\n\\fBprobe\\fR\n"),
            std::string::npos)
      << root;
  std::string seeAlso = ".SH \"SEE ALSO\"\n.na\n";
  // Starts at 1 because pages_[0] is the root, which does not refer to itself. The last name is
  // followed by .ad in place of a comma, which turns the adjusting switched off by .na back on.
  for (std::size_t i = 1; i < pages_.size(); ++i)
    seeAlso += ".BR " + roffEscape(manPageName(*pages_[i])) + " (1)" +
               (i + 1 < pages_.size() ? ",\n" : "\n.ad\n");
  EXPECT_TRUE(root.ends_with(seeAlso)) << root;
  // Below the root, a listing stays the help's: one line per command.
  EXPECT_NE(pageOf("note").find(".SH DESCRIPTION\nWork with notes\n.PP\nNotes are kept on the "
                                "server.\n.SH COMMANDS\n"),
            std::string::npos);
  EXPECT_EQ(pageOf("tag").find("Notes are kept"), std::string::npos);
}

TEST_F(ManPageTest, ManualSectionsStandWhereManPagesKeepThem) {
  // REQUEST comes from here and from the settings below. The page must merge both under one title,
  // this text first.
  tool_.find("note append").manual([] {
    return std::vector<ManualSection>{
        {"DIAGNOSTICS", {{"note: no such note", "The note does not exist."}}},
        {"REQUEST", {{"", "It sends:\n\tPUT /notes/<note_id>\n\nOnce."}}},
    };
  });
  settings_.moreSections = [](const Command& cmd) {
    // Groups get no extra sections, which the last check of this test relies on.
    if (!cmd.hasHandler()) return std::vector<ManualSection>{};
    return std::vector<ManualSection>{
        {"EXAMPLES",
         {{"tool note append n-1 'more'", "Appends a word.\n\nTwice: not."},
          {"tool note append", "Fails."}}},
        {"FILES", {{"", "None."}}},
        {"REQUEST", {{"", "And nothing else."}}},
    };
  };
  const std::string page = pageOf("note append");
  std::vector<std::string> titles;
  // The search text is five characters long, so a title starts at at + 5 and runs to the next line
  // end. For "\n.SH NAME\n" found at 0 that line end is at 9, and 9 - 0 - 5 gives the four
  // characters of NAME. Looking from at + 1 skips the line end that opened the match. Subsections
  // begin with .SS and are not collected.
  for (std::size_t at = 0; (at = page.find("\n.SH ", at)) != std::string::npos; ++at)
    titles.push_back(page.substr(at + 5, page.find('\n', at + 1) - at - 5));
  EXPECT_EQ(titles, (std::vector<std::string>{"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS",
                                              "REQUEST", "\"EXIT STATUS\"", "DIAGNOSTICS",
                                              "ENVIRONMENT", "FILES", "EXAMPLES", "\"SEE ALSO\""}));
  // The line indented by a tab becomes an unfilled block and loses the tab; the text around it is
  // filled as usual. An empty tag makes plain paragraphs without a .TP entry.
  EXPECT_NE(page.find(".SH REQUEST\nIt sends:\n.RS 4\n.nf\nPUT /notes/<note_id>\n.fi\n.RE\n"
                      ".PP\nOnce.\n.PP\nAnd nothing else.\n.SH"),
            std::string::npos)
      << page;
  // A tag is a line as typed: bold, escaped, and not spread to the margin.
  EXPECT_NE(page.find(".SH EXAMPLES\n"
                      ".na\n.TP\n\\fBtool note append n\\-1 \\(aqmore\\(aq\\fR\n.ad\n"
                      "Appends a word.\n.IP\nTwice: not.\n"
                      ".na\n.TP\n\\fBtool note append\\fR\n.ad\nFails.\n.SH"),
            std::string::npos)
      << page;
  EXPECT_EQ(pageOf("note").find("EXAMPLES"), std::string::npos);
}

TEST_F(ManPageTest, OptionsShowKindsAndDefaultsAsHelpDoes) {
  const std::string page = pageOf("probe");
  // A Bool option shows no value word and its default stands without quotes, unlike the text
  // default of --mode below.
  EXPECT_NE(page.find(".TP\n\\fB\\-\\-color\\fR\nuse colour (default true)\n"
                      ".TP\n\\fB\\-c\\fR, \\fB\\-\\-count\\fR \\fIstring\\fR\nhow many\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find(".TP\n\\fB\\-m\\fR, \\fB\\-\\-mode\\fR \\fIstring\\fR\n"
                      "mode name (default \\(dqfast\\(dq)\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find(".TP\n\\fB\\-T\\fR, \\fB\\-\\-tags\\fR \\fIstrings\\fR\ntag list\n"),
            std::string::npos)
      << page;
}

TEST_F(ManPageTest, EveryListedCommandGetsAPageParentsFirst) {
  std::vector<std::string> names;
  names.reserve(pages_.size());
  for (const Command* cmd : pages_) names.push_back(manPageName(*cmd));
  // Each parent is followed by its whole subtree before its next sibling. The names carry plain
  // hyphens here; they are escaped when they are written into a page.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "tool", "tool-completion", "tool-completion-bash", "tool-completion-fish",
                       "tool-completion-powershell", "tool-completion-zsh", "tool-help",
                       "tool-mail", "tool-mail-send", "tool-note", "tool-note-append",
                       "tool-note-create", "tool-note-open", "tool-probe", "tool-status",
                       "tool-tag", "tool-tag-match", "tool-tag-publish"}));
}

TEST_F(ManPageTest, ParagraphsAndCommandsToTypeKeepTheirShape) {
  const std::string page = pageOf("completion zsh");
  // The lines a user types stay one per line, indented, as typed.
  EXPECT_NE(page.find(".SH DESCRIPTION\n"
                      "Generate the autocompletion script for the zsh shell.\n"
                      ".PP\n"
                      "Completion has to be switched on in zsh first. If it is not, run this "
                      "once:\n"
                      ".PP\n"
                      ".RS 4\n.nf\n"
                      "echo \\(dqautoload \\-U compinit; compinit\\(dq >> \\(ti/.zshrc\n"
                      ".fi\n.RE\n"
                      ".PP\n"
                      "To complete commands in the shell you are using now:\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("\\fBtool completion zsh\\fR [flags]\n"), std::string::npos) << page;
  // The line end right after \fR proves that this usage line has no [flags], unlike the one for
  // zsh.
  EXPECT_NE(pageOf("completion bash").find("\\fBtool completion bash\\fR\n"), std::string::npos);
}

TEST_F(ManPageTest, HelpTextLinesBreakInsideAnOption) {
  // Added after the tree was prepared, yet it shows up because rendering reads the options at call
  // time. The .br breaks the line without leaving the option's entry.
  tool_.find("status").textOption("range", 'r', "first\nsecond");
  EXPECT_NE(pageOf("status").find("\\fIstring\\fR\nfirst\n.br\nsecond\n"), std::string::npos);
}

}  // namespace
}  // namespace viravi::cli
