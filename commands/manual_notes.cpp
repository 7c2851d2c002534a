/*
 * Keeps the prose, example calls and sample replies of the commands in one table, and turns an
 * example into a line that can be pasted into a POSIX shell. The table is built once, on first
 * use, and then shared read-only: notesFor searches it by command path and hands out pointers into
 * it, which stay good because it never changes afterwards. An example is stored as separate,
 * unquoted arguments without the program's name; commandLine adds the name and puts quotes around
 * just those words that plainWord does not accept as they are.
 */
#include "commands/manual_notes.h"

#include <algorithm>

namespace viravi::commands {
namespace {

// Sample replies are shaped like a node's, with identifiers short enough that
// the rendered output fits a page 80 columns wide.

std::vector<CommandNotes> allNotes() {
  // The path is the words leading to a command, joined by single blanks without the program's
  // name; the empty path is the root. Designated initialisers must follow the order in which the
  // members are declared, and those left out, as in the family entries, take their defaults.
  // Adjacent raw strings join with nothing between them, so each piece must bring its own commas,
  // and a closing parenthesis followed by a double quote inside the JSON would end the piece
  // early. Identifiers such as grp-1a2b3c4d and task-5e6f7a8b recur across entries, so change them
  // together.
  return {
      {.path = "",
       .about =
           "viravi is the command-line control client of a WYR node, the daemon of a decentralised "
           "network for agents. Each command sends one request to the node's HTTP API at the "
           "address that --node names and shows the reply: results on standard output, a failure "
           "as one line on standard error.\n"
           "\n"
           "Inputs may be given as options or as positional arguments: \"viravi group join -i G1\" "
           "and \"viravi group join G1\" are the same. \"viravi help COMMAND\" or \"COMMAND "
           "--help\" explains a command, and each command has a page of its own (see below). "
           "\"viravi completion SHELL\" writes the completion script of a shell.\n"
           "\n"
           "The node is reached at http://127.0.0.1:4002, the default of --node, or at the "
           "address that --node gives: http or https, with or without a port. The commands come "
           "in families, one for each part of the node:",
       .examples = {{{"status"}, "Shows the state of the node on this machine."},
                    {{"-n", "https://node.example.org:4002", "group", "list"},
                     "Lists the groups of a node on another host, over https."},
                    {{"help", "a2a", "task-send"}, "Explains one command and its options."}}},

      {.path = "status",
       .about = "Shows how the node is doing: whether it runs, how long it has been up, how many "
                "peers and groups it has, its DHT counters and, when it reports them, its mailbox "
                "counters.",
       .examples = {{{"status"}, "Shows the state of the node at the default address."},
                    {{"status", "-n", "https://node.example.org:4002"},
                     "Shows the state of a node on another host, over https."}},
       .sampleReply = R"({"status":"running","uptime":93784,"peer_count":4,"group_count":2,)"
                      R"("dht_stats":{"PutCount":12,"GetCount":40,"QueryCount":7},)"
                      R"("timestamp":1767225600,)"
                      R"("mail_stats":{"total_messages":9,"store_count":7,"fetch_count":2}})"},

      {.path = "identity",
       .about = "Who the node is: its DID, the decentralised identifier by which other agents find "
                "it in the DHT; its PeerID, its name on the peer-to-peer network; its name; and "
                "its capabilities, the tags that say what it can do."},
      {.path = "identity show",
       .about = "Shows the node's own DID, PeerID, name and capabilities.",
       .examples = {{{"identity", "show"}, "Shows who the node on this machine is."},
                    {{"identity", "show", "-n", "http://127.0.0.1:4102"},
                     "Shows who a second node on this machine, on port 4102, is."}},
       .sampleReply =
           R"({"did":"did:wyr:dev-node","peer_id":"12D3KooWNodeSelfPeer",)"
           R"("name":"dev-node","capabilities":["wyr/bootstrap","wyr/dht","wyr/mailbox"]})"},

      {.path = "peer",
       .about = "The node's connections on the peer-to-peer network: the peers it is connected "
                "to, each named by its PeerID, and new connections to remote nodes, each given by "
                "its multiaddr: its transport address and, after /p2p/, its PeerID."},
      {.path = "peer list",
       .about = "Lists the PeerIDs of the peers the node is connected to, numbered; a long ID is "
                "cut and marked \"...\".",
       .examples = {{{"peer", "list"}, "Lists the peers of the node on this machine."},
                    {{"peer", "list", "-n", "http://127.0.0.1:4102"},
                     "Lists the peers of a second node on this machine, on port 4102."}},
       .sampleReply = R"({"count":2,"peers":["12D3KooWBootstrapPeerA1111111111111111111111111",)"
                      R"("12D3KooWRelayPeer"]})"},
      {.path = "peer connect",
       .about = "Asks the node to connect to a remote node, given by its multiaddr.",
       .examples = {{{"peer", "connect", "/ip4/203.0.113.7/tcp/4001/p2p/12D3KooWRelayPeer"},
                     "Connects to the peer 12D3KooWRelayPeer at 203.0.113.7, port 4001."},
                    {{"peer", "connect", "-a", "/dns4/boot.example.org/tcp/4001"},
                     "Connects to a node by its DNS name and port."}},
       .sampleReply = R"({"status":"connected","peer_id":"12D3KooWRelayPeer",)"
                      R"("address":"/ip4/203.0.113.7/tcp/4001/p2p/12D3KooWRelayPeer"})"},

      {.path = "message",
       .about = "Direct messages to one connected peer, named by its PeerID. A sent message waits "
                "for the peer's acknowledgement; \"viravi ack status\" shows those still waiting."},
      {.path = "message send",
       .about = "Sends a text message to one peer.",
       .examples = {{{"message", "send", "12D3KooWBootstrapPeerA", "hello from viravi"},
                     "Sends \"hello from viravi\" to the peer 12D3KooWBootstrapPeerA."},
                    {{"message", "send", "-p", "12D3KooWRelayPeer", "-t", "are you there?"},
                     "The same with options, to the peer 12D3KooWRelayPeer."}},
       .sampleReply = R"({"status":"sent","message_id":"msg-3c4d5e6f"})"},

      {.path = "group",
       .about = "Chat groups the node takes part in. Each has an ID, which the node gives it when "
                "it is created, a name and members; the commands that act on one group take its "
                "ID, and shell completion offers the IDs the node knows."},
      {.path = "group create",
       .about = "Creates a group with the given name; the reply carries the new group's ID.",
       .examples = {{{"group", "create", "release team"}, "Creates the group \"release team\"."},
                    {{"group", "create", "-N", "ops"},
                     "Creates the group \"ops\", named by option."}},
       .sampleReply =
           R"({"group_id":"grp-1a2b3c4d","name":"release team","topic":"/wyr/group/grp-1a2b3c4d"})"},
      {.path = "group list",
       .about = "Lists the groups the node knows, numbered: name, ID (a long one cut and marked "
                "\"...\") and number of members.",
       .examples = {{{"group", "list"}, "Lists the groups of the node on this machine."},
                    {{"group", "list", "-n", "https://node.example.org:4002"},
                     "Lists the groups of a node on another host, over https."}},
       .sampleReply = R"([{"group_id":"grp-1a2b3c4d","name":"release team","members":3,)"
                      R"("created_at":1767225600},)"
                      R"({"group_id":"grp-9f8e7d6c","name":"ops","members":1,)"
                      R"("created_at":1767229200}])"},
      {.path = "group info",
       .about = "Shows what the node knows of one group.",
       .examples = {{{"group", "info", "grp-1a2b3c4d"}, "Shows the group grp-1a2b3c4d."},
                    {{"group", "info", "-i", "grp-9f8e7d6c", "-n", "http://127.0.0.1:4102"},
                     "Shows the group grp-9f8e7d6c as a second node on this machine knows it."}},
       .sampleReply = R"({"group_id":"grp-1a2b3c4d","name":"release team",)"
                      R"("members":["12D3KooWNodeSelfPeer","12D3KooWRelayPeer"],)"
                      R"("created_at":1767225600,"message_count":12})"},
      {.path = "group join",
       .about = "Makes the node a member of a group.",
       .examples = {{{"group", "join", "grp-1a2b3c4d"}, "Joins the group grp-1a2b3c4d."},
                    {{"group", "join", "-i", "grp-9f8e7d6c"}, "Joins the group grp-9f8e7d6c."}},
       .sampleReply = R"({"status":"joined","group_id":"grp-1a2b3c4d"})"},
      {.path = "group leave",
       .about = "Takes the node out of a group.",
       .examples = {{{"group", "leave", "grp-1a2b3c4d"}, "Leaves the group grp-1a2b3c4d."},
                    {{"group", "leave", "-i", "grp-9f8e7d6c"}, "Leaves the group grp-9f8e7d6c."}},
       .sampleReply = R"({"status":"left","group_id":"grp-1a2b3c4d"})"},
      {.path = "group send",
       .about = "Sends a text message to the members of a group.",
       .examples = {{{"group", "send", "grp-1a2b3c4d", "release at 17:00"},
                     "Sends \"release at 17:00\" to the group grp-1a2b3c4d."},
                    {{"group", "send", "-g", "grp-1a2b3c4d", "-m", "build is green"},
                     "The same with options, for another message."}},
       .sampleReply =
           R"({"status":"published","group_id":"grp-1a2b3c4d","message_id":"gmsg-7a8b9c0d"})"},

      {.path = "dht",
       .about = "The distributed hash table of the network, which maps the DID of each agent to "
                "the agent: its PeerID and its AgentCard. \"resolve\" looks a DID up; "
                "\"register\" has the node publish its own identity there once more."},
      {.path = "dht resolve",
       .about = "Looks an agent up in the DHT by its DID.",
       .examples = {{{"dht", "resolve", "did:wyr:translator"},
                     "Finds the agent with the DID did:wyr:translator."},
                    {{"dht", "resolve", "-d", "did:wyr:dev-node"},
                     "Resolves the node's own DID, to see that others can find it."}},
       .sampleReply = R"({"did":"did:wyr:translator","peer_id":"12D3KooWTranslatorPeer",)"
                      R"("card":{"did":"did:wyr:translator","name":"translator",)"
                      R"("description":"translates text","capabilities":["nlp/translate"]}})"},
      {.path = "dht register",
       .about = "Has the node register its identity in the DHT again, so that other agents can "
                "resolve its DID.",
       .examples = {{{"dht", "register"}, "Registers the identity of the node on this machine."},
                    {{"dht", "register", "-n", "https://node.example.org:4002"},
                     "Registers the identity of a node on another host."}},
       .sampleReply =
           R"({"status":"registered","did":"did:wyr:dev-node","peer_id":"12D3KooWNodeSelfPeer"})"},

      {.path = "mailbox",
       .about = "The offline mailbox: a message for an agent that cannot be reached waits on a "
                "mail server until its receiver pulls it. \"stats\" counts the messages, \"pull\" "
                "fetches those waiting for this node, \"deliver\" leaves one for a receiver DID."},
      {.path = "mailbox stats",
       .about = "Shows the mailbox counters of the node.",
       .examples = {{{"mailbox", "stats"}, "Shows the counters of the node on this machine."},
                    {{"mailbox", "stats", "-n", "http://127.0.0.1:4102"},
                     "Shows the counters of a second node on this machine, on port 4102."}},
       .sampleReply = R"({"pending":1,"total_messages":9,"store_count":7,"fetch_count":2})"},
      {.path = "mailbox pull",
       .about = "Fetches the messages that waited for the node while it was offline.",
       .examples = {{{"mailbox", "pull"}, "Fetches the waiting messages of the node here."},
                    {{"mailbox", "pull", "-n", "https://node.example.org:4002"},
                     "Fetches those of a node on another host."}},
       .sampleReply = R"({"count":1,"messages":[{"id":"mail-0a1b2c3d",)"
                      R"("from":"did:wyr:translator","to":"did:wyr:dev-node",)"
                      R"("text":"done: 3 files","stored_at":1767225600}]})"},
      {.path = "mailbox deliver",
       .about = "Hands a text message for a receiver DID to the mail server, which keeps it until "
                "the receiver pulls it.",
       .examples = {{{"mailbox", "deliver", "did:wyr:translator", "see you tomorrow"},
                     "Leaves \"see you tomorrow\" for did:wyr:translator."},
                    {{"mailbox", "deliver", "-d", "did:wyr:summarizer", "-m", "report ready"},
                     "The same with options, for did:wyr:summarizer."}},
       .sampleReply = R"({"status":"stored","id":"mail-4e5f6a7b"})"},

      {.path = "a2a",
       .about = "Work between agents. An AgentCard describes an agent: its DID, name, description "
                "and capabilities, tags such as wyr/dht or nlp/translate. \"card\" shows the "
                "node's own card, \"publish\" changes and publishes it, \"discover\" fetches the "
                "card behind a DID and \"match\" finds agents by capability.\n"
                "\n"
                "A task is a piece of work that the node sends to another agent as a message. "
                "\"task-send\" creates one; the reply gives its ID and its state, \"submitted\" at "
                "first. \"task-get\" and \"task-list\" follow tasks as the receiver works on them, "
                "and \"task-cancel\" cancels one."},
      {.path = "a2a card",
       .about = "Shows the node's own AgentCard.",
       .examples = {{{"a2a", "card"}, "Shows the card of the node on this machine."},
                    {{"a2a", "card", "-n", "https://node.example.org:4002"},
                     "Shows the card of a node on another host."}},
       .sampleReply =
           R"({"did":"did:wyr:dev-node","name":"dev-node",)"
           R"("description":"viravi development node",)"
           R"("capabilities":["wyr/bootstrap","wyr/dht","wyr/mailbox"],"version":"0.1.0"})"},
      {.path = "a2a discover",
       .about = "Fetches the AgentCard of the agent with the given DID.",
       .examples = {{{"a2a", "discover", "did:wyr:translator"},
                     "Shows the card of the agent did:wyr:translator."},
                    {{"a2a", "discover", "-d", "did:wyr:summarizer"},
                     "Shows the card of did:wyr:summarizer."}},
       .sampleReply =
           R"({"did":"did:wyr:translator","name":"translator",)"
           R"("description":"translates text","capabilities":["nlp/translate","wyr/dht"]})"},
      {.path = "a2a match",
       .about = "Asks the node for the agents that offer the given capabilities.",
       .examples = {{{"a2a", "match", "nlp/translate"},
                     "Finds agents with the capability nlp/translate."},
                    {{"a2a", "match", "-c", "wyr/bootstrap,wyr/dht"},
                     "Matches two capabilities, given as one comma-separated list."},
                    {{"a2a", "match", "nlp/translate", "nlp/summarize"},
                     "Matches two capabilities, given as two arguments."}},
       .sampleReply = R"({"count":1,"agents":[{"did":"did:wyr:translator",)"
                      R"("name":"translator","capabilities":["nlp/translate","wyr/dht"]}]})"},
      {.path = "a2a task-send",
       .about = "Sends a task, a piece of work described by a message, to the agent with the "
                "given DID. The reply is the new task: its ID, by which the other task commands "
                "find it, its state and its history of messages.",
       .examples = {{{"a2a", "task-send", "did:wyr:translator", "translate to French"},
                     "Asks the agent did:wyr:translator to translate."},
                    {{"a2a", "task-send", "-d", "did:wyr:summarizer", "-c", "summarise notes"},
                     "The same with options, for did:wyr:summarizer."}},
       .sampleReply = R"({"id":"task-5e6f7a8b","receiver_did":"did:wyr:translator",)"
                      R"("state":"submitted","history":[{"role":"user",)"
                      R"("text":"translate to French"}],"created_at":1767225600})"},
      {.path = "a2a task-get",
       .about = "Shows one task by its ID: its state and its history of messages.",
       .examples = {{{"a2a", "task-get", "task-5e6f7a8b"}, "Shows the task task-5e6f7a8b."},
                    {{"a2a", "task-get", "-i", "task-5e6f7a8b", "-n", "http://127.0.0.1:4102"},
                     "Shows the same task as a second node on this machine knows it."}},
       .sampleReply =
           R"({"id":"task-5e6f7a8b","receiver_did":"did:wyr:translator",)"
           R"("state":"completed","history":[{"role":"user","text":"translate to French"},)"
           R"({"role":"agent","text":"traduire en français"}],"created_at":1767225600})"},
      {.path = "a2a task-list",
       .about = "Lists the tasks the node knows.",
       .examples = {{{"a2a", "task-list"}, "Lists the tasks of the node on this machine."},
                    {{"a2a", "task-list", "-n", "https://node.example.org:4002"},
                     "Lists the tasks of a node on another host."}},
       .sampleReply = R"({"count":1,"tasks":[{"id":"task-5e6f7a8b",)"
                      R"("receiver_did":"did:wyr:translator","state":"working"}]})"},
      {.path = "a2a task-cancel",
       .about = "Cancels a task by its ID. Its confirmation begins with the same mark as a "
                "failure line, yet it is a success and goes to standard output.",
       .examples = {{{"a2a", "task-cancel", "task-5e6f7a8b"}, "Cancels the task task-5e6f7a8b."},
                    {{"a2a", "task-cancel", "-i", "task-9c0d1e2f"}, "Cancels task-9c0d1e2f."}},
       .sampleReply = R"({"id":"task-5e6f7a8b","receiver_did":"did:wyr:translator",)"
                      R"("state":"canceled"})"},
      {.path = "a2a publish",
       .about = "Changes the node's AgentCard and publishes it to the network. Only the parts "
                "given are changed.",
       .examples = {{{"a2a", "publish", "--name", "translator", "--caps", "nlp/translate,wyr/dht"},
                     "Publishes the card with a new name and two capabilities."},
                    {{"a2a", "publish", "--description", "translates text"},
                     "Changes the description only."}},
       .sampleReply = R"({"status":"published","card":{"did":"did:wyr:dev-node",)"
                      R"("name":"translator","capabilities":["nlp/translate","wyr/dht"]}})"},

      {.path = "topic",
       .about = "The Gossipsub topics the node subscribes to: the publish-subscribe channels that "
                "carry the network's broadcasts, among them those of its groups."},
      {.path = "topic list",
       .about = "Lists the topics the node subscribes to.",
       .examples = {{{"topic", "list"}, "Lists the topics of the node on this machine."},
                    {{"topic", "list", "-n", "http://127.0.0.1:4102"},
                     "Lists the topics of a second node on this machine, on port 4102."}},
       .sampleReply = R"({"count":2,"topics":["/wyr/discovery/1.0.0","/wyr/group/grp-1a2b3c4d"]})"},

      {.path = "ack",
       .about = "Acknowledgements of direct messages: a message sent with \"viravi message send\" "
                "is pending until its peer confirms that it arrived."},
      {.path = "ack status",
       .about = "Shows the messages that still wait for their acknowledgement.",
       .examples = {{{"ack", "status"}, "Shows the pending messages of the node on this machine."},
                    {{"ack", "status", "-n", "https://node.example.org:4002"},
                     "Shows those of a node on another host."}},
       .sampleReply = R"({"count":1,"pending":[{"message_id":"msg-3c4d5e6f",)"
                      R"("peer_id":"12D3KooWRelayPeer","sent_at":1767225600,"bytes":17}]})"},

      {.path = "help",
       .about = "\"viravi help COMMAND\" shows the help text of any command, as \"COMMAND --help\" "
                "does."},
      {.path = "completion",
       .about = "\"viravi completion SHELL\" writes the completion script of bash, zsh, fish or "
                "powershell: it completes command names and options and, asking the node, the "
                "IDs of its groups and peers."},
  };
}

/// Whether a POSIX shell takes `word` as one word, as it is.
bool plainWord(std::string_view word) {
  // The check for an empty word is needed because all_of is true for an empty range. Without it an
  // empty argument would count as plain and be written as nothing, and the shell would drop it;
  // refused here, it comes out as a pair of single quotes, which the shell passes on as one empty
  // argument. A single unlisted character is enough to refuse a word: "wyr/bootstrap,wyr/dht" is
  // plain, while "release team" is not, because of its blank.
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    // This is a list of what is allowed, so a character nobody thought of leads to needless quotes
    // rather than to a broken line. Blanks, quotes, "$", "*", "?", "~", "#", "&" and the backslash
    // are left out because a shell can give them a meaning of its own. Plain range comparisons
    // keep the result independent of the locale, which isalnum would not, and bytes of non-ASCII
    // UTF-8 text fall outside the ranges whether char is signed or not. Before adding a character,
    // check that it has no special meaning at any position in an argument.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-_./:,=@%+").find(c) != std::string_view::npos;
  });
}

}  // namespace

// Returns the one shared table rather than a copy, so references and pointers to its entries may
// be kept for as long as static objects live. They must not be used from the destructor of another
// static object that may run after the table is gone.
const std::vector<CommandNotes>& commandNotes() {
  // A local static is initialised when control first reaches it, so the table is ready even if
  // another static object asks for it during start-up, and concurrent first calls build it just
  // once. Making it const is what keeps pointers to its elements valid, since nothing can add
  // entries and force the vector to move them.
  static const std::vector<CommandNotes> notes = allNotes();
  return notes;
}

// Looks for an exact match of the whole path, without the program's name: "group send" finds the
// entry of that command, "group" finds the family's entry, and "send" or "viravi group send" finds
// nothing. The empty path finds the root's entry. A path that is not in the table gives a null
// pointer, so the caller must test the result before using it. The caller does not own the entry
// and must not delete it.
const CommandNotes* notesFor(std::string_view path) {
  // Binds by reference. A copy here would be destroyed on return and leave the returned pointer
  // dangling.
  const std::vector<CommandNotes>& notes = commandNotes();
  // A linear search that stops at the first match, so entries need no sorting and can be laid out
  // family by family. If two entries had the same path, the later one would never be found. The
  // comparison is byte for byte, so case, hyphens and the number of blanks all matter: "a2a
  // task-send" matches, "a2a task send" does not.
  const auto found = std::find_if(notes.begin(), notes.end(),
                                  [&](const CommandNotes& n) { return n.path == path; });
  // The end iterator refers to no element and must not be dereferenced, so it is turned into null
  // first. Otherwise "&*found" makes a plain pointer to the element inside the static table, which
  // remains valid after this function returns.
  return found == notes.end() ? nullptr : &*found;
}

// Builds one shell line from the program and the example's words, in their order, so that a POSIX
// shell splits it back into exactly those arguments. With the program "viravi", the words "group",
// "create" and "release team" give: viravi group create 'release team'. Options need no special
// care, since "-n" and "--caps" are plain words. The result follows POSIX quoting rules and is not
// meant for shells that quote differently. An example without words gives the program alone, with
// no trailing blank.
std::string commandLine(std::string_view program, const Example& example) {
  // The program is copied as it is, without the check made on the words below, so a caller passing
  // a path with a blank in it must quote it beforehand.
  std::string line(program);
  // The views point into the example's own words, which outlive the loop; everything kept is
  // copied into `line`.
  for (const std::string_view word : example.words) {
    // The blank goes before each word, not after it, so the line never ends in one. It is added
    // ahead of the choice below because plain and quoted words both need it.
    line += ' ';
    if (plainWord(word)) {
      line += word;
      continue;
    }
    // Single quotes are used because a POSIX shell takes everything between them literally,
    // including "$", backquotes, backslashes and double quotes. Inside double quotes several of
    // these would keep their meaning and need escapes of their own. The one character that cannot
    // appear between single quotes is the single quote itself, which the next step handles.
    line += '\'';
    // A single quote in the word becomes four characters: one quote ends the quoted stretch, a
    // backslash and a quote give the literal character, and one more quote opens a new stretch.
    // The word it's thus comes out as 'it'\''s', which the shell joins back into one argument.
    // Other bytes are copied one at a time and unchanged, so multi-byte UTF-8 text survives. Both
    // branches build a std::string to give the conditional a single type; in std::string(1, c) the
    // count comes first.
    for (const char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    // Closes the stretch opened last, whether before the loop or by an escaped quote. For an empty
    // word the loop adds nothing, so this makes the pair of quotes that stands for an empty
    // argument.
    line += '\'';
  }
  return line;
}

}  // namespace viravi::commands
