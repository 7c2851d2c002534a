#include <ostream>

#include "commands/commands.h"
#include "commands/format_value.h"
#include "commands/leaf.h"
#include "commands/records.h"
#include "commands/text_format.h"

namespace viravi::commands {
namespace {

void printStatus(const NodeStatus& s, std::ostream& out) {
  const json::JsonValue* dht = s.dhtStats ? &*s.dhtStats : nullptr;
  const auto entry = [dht](std::string_view key) {
    return formatValue(dht ? dht->find(key) : nullptr);
  };
  out << "🪽 WYR Node Status\n"
      << ruleLine() << '\n'
      << "  状态:     " << s.status << '\n'
      << "  运行时间: " << formatUptime(s.uptime) << '\n'
      << "  连接节点: " << s.peerCount << '\n'
      << "  群组:     " << s.groupCount << '\n'
      << "  DHT:      Put=" << entry("PutCount") << "  Get=" << entry("GetCount")
      << "  Query=" << entry("QueryCount") << '\n';
  if (s.mailStats) {
    out << "  邮箱:     总计=" << s.mailStats->totalMessages << "  存储=" << s.mailStats->storeCount
        << "  拉取=" << s.mailStats->fetchCount << '\n';
  }
}

}  // namespace

void addStatusCommand(cli::Command& root) {
  addLayoutLeaf(root, "status", "查看节点状态", "status", decodeNodeStatus, printStatus);
}

}  // namespace viravi::commands
