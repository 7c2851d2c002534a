#include "commands/commands.h"
#include "commands/layouts.h"
#include "commands/leaf.h"

namespace viravi::commands {
namespace {

constexpr LayoutRow kStatus{
    .usage = "status",
    .description = "查看节点状态",
    .operation = "status",
    .layout = showStatus,
    .notes =
        [] {
          return cli::ManualNotes{
              .about =
                  "Shows how the node is doing: whether it runs, how long it has been up, how many "
                  "peers and groups it has, its DHT counters and, when it reports them, its "
                  "mailbox "
                  "counters.",
              .examples = {{{"status"}, "Shows the state of the node at the default address."},
                           {{"status", "-n", "https://node.example.org:4002"},
                            "Shows the state of a node on another host, over https."}},
              .sampleReply =
                  R"({"status":"running","uptime":93784,"peer_count":4,"group_count":2,)"
                  R"("dht_stats":{"PutCount":12,"GetCount":40,"QueryCount":7},)"
                  R"("timestamp":1767225600,)"
                  R"("mail_stats":{"total_messages":9,"store_count":7,"fetch_count":2}})"};
        },
};

}  // namespace

void addStatusCommand(cli::Command& root, const SharedClientFactory& makeClient) {
  addLayoutLeaf(root, kStatus, makeClient);
}

}  // namespace viravi::commands
