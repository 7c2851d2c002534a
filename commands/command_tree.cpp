#include "commands/command_tree.h"

#include <memory>
#include <string_view>

#include "commands/commands.h"

namespace viravi::commands {
namespace {

/// A top-level command whose leaves are declared when a line reaches them.
struct Family {
  cli::StaticText name;
  cli::StaticText description;
  void (*declareLeaves)(cli::Command& family, const SharedClientFactory& makeClient);
  cli::ManualNotesMaker notes;  ///< what the family is for
};

/// The families in the order the tree lists them, after `status`.
constexpr Family kFamilies[] = {
    {"identity", "身份管理", declareIdentityLeaves,
     [] {
       return cli::ManualNotes{
           .about =
               "Who the node is: its DID, the decentralised identifier by which other agents find "
               "it in the DHT; its PeerID, its name on the peer-to-peer network; its name; and "
               "its capabilities, the tags that say what it can do."};
     }},
    {"peer", "节点管理", declarePeerLeaves,
     [] {
       return cli::ManualNotes{
           .about =
               "The node's connections on the peer-to-peer network: the peers it is connected "
               "to, each named by its PeerID, and new connections to remote nodes, each given by "
               "its multiaddr: its transport address and, after /p2p/, its PeerID."};
     }},
    {"message", "消息操作", declareMessageLeaves,
     [] {
       return cli::ManualNotes{
           .about =
               "Direct messages to one connected peer, named by its PeerID. A sent message waits "
               "for the peer's acknowledgement; \"viravi ack status\" shows those still waiting."};
     }},
    {"group", "群组管理", declareGroupLeaves,
     [] {
       return cli::ManualNotes{
           .about =
               "Chat groups the node takes part in. Each has an ID, which the node gives it when "
               "it is created, a name and members; the commands that act on one group take its "
               "ID, and shell completion offers the IDs the node knows."};
     }},
    {"dht", "DHT 操作", declareDhtLeaves,
     [] {
       return cli::ManualNotes{
           .about =
               "The distributed hash table of the network, which maps the DID of each agent to "
               "the agent: its PeerID and its AgentCard. \"resolve\" looks a DID up; "
               "\"register\" has the node publish its own identity there once more."};
     }},
    {"mailbox", "邮箱操作", declareMailboxLeaves,
     [] {
       return cli::ManualNotes{
           .about =
               "The offline mailbox: a message for an agent that cannot be reached waits on a "
               "mail server until its receiver pulls it. \"stats\" counts the messages, \"pull\" "
               "fetches those waiting for this node, \"deliver\" leaves one for a receiver DID."};
     }},
    {"a2a", "Agent-to-Agent 通信", declareA2aLeaves,
     [] {
       return cli::ManualNotes{
           .about =
               "Work between agents. An AgentCard describes an agent: its DID, name, description "
               "and capabilities, tags such as wyr/dht or nlp/translate. \"card\" shows the "
               "node's own card, \"publish\" changes and publishes it, \"discover\" fetches the "
               "card behind a DID and \"match\" finds agents by capability.\n"
               "\n"
               "A task is a piece of work that the node sends to another agent as a message. "
               "\"task-send\" creates one; the reply gives its ID and its state, \"submitted\" at "
               "first. \"task-get\" and \"task-list\" follow tasks as the receiver works on them, "
               "and \"task-cancel\" cancels one."};
     }},
    {"topic", "Gossipsub 主题管理", declareTopicLeaves,
     [] {
       return cli::ManualNotes{
           .about =
               "The Gossipsub topics the node subscribes to: the publish-subscribe channels that "
               "carry the network's broadcasts, among them those of its groups."};
     }},
    {"ack", "消息确认 (ACK) 管理", declareAckLeaves,
     [] {
       return cli::ManualNotes{
           .about =
               "Acknowledgements of direct messages: a message sent with \"viravi message send\" "
               "is pending until its peer confirms that it arrived."};
     }},
};

cli::ManualNotes rootNotes() {
  return {
      .about =
          "viravi is the command-line control client of a WYR node, the daemon of a decentralised "
          "network for agents. Each command sends one request to the node's HTTP API at the "
          "address that --node names and shows the reply: results on standard output, failures "
          "on standard error with exit status 1 (see DIAGNOSTICS).\n"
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
                   {{"help", "a2a", "task-send"}, "Explains one command and its options."}}};
}

cli::ManualNotes helpNotes() {
  return {.about =
              "\"viravi help COMMAND\" shows the help text of any command, as \"COMMAND --help\" "
              "does."};
}

cli::ManualNotes completionNotes() {
  return {.about =
              "\"viravi completion SHELL\" writes the completion script of bash, zsh, fish or "
              "powershell: it completes command names and options and, asking the node, the "
              "IDs of its groups and peers."};
}

}  // namespace

std::unique_ptr<cli::Command> buildCommandTree(const ClientFactory& makeClient) {
  auto root =
      std::make_unique<cli::Command>(cli::Text("viravi"), cli::Text("WYR Node Control CLI"),
                                     cli::Text("控制和管理 WYR 节点 — 去中心化通信网络管理工具"));
  root->manualNotes(rootNotes);
  root->persistentTextOption(kNodeOption, 'n', "WYR 节点 API 地址", "http://127.0.0.1:4002");
  const auto shared = std::make_shared<const ClientFactory>(makeClient);
  addStatusCommand(*root, shared);
  for (const Family& family : kFamilies) {
    root->add(family.name, family.description)
        .manualNotes(family.notes)
        .childrenOnDemand(
            [&family, shared](cli::Command& command) { family.declareLeaves(command, shared); });
  }
  return root;
}

void describeBuiltins(cli::Command& root) {
  root.findChild("help")->manualNotes(helpNotes);
  root.findChild("completion")->manualNotes(completionNotes);
}

}  // namespace viravi::commands
