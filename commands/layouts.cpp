/*
 * Prints the status, identity, peers and groups replies as text for a person. Each show function
 * reads its record from the reply body, then writes labels and values in turn to the writer, with
 * the overloads of write choosing the form by type. Texts stay as raw pieces of the reply and are
 * decoded only as they are written, so the body has to stay alive and unchanged throughout the
 * call.
 */
#include "commands/layouts.h"

#include <cstdint>
#include <optional>
#include <string>

#include "commands/text_format.h"
#include "io/writer.h"
#include "json/inline_value.h"
#include "json/json_walk.h"
#include "nodeapi/records.h"

namespace viravi::commands {
namespace {

using nodeapi::GroupSummary;
using nodeapi::ReplyText;

void writeRule(io::Writer& out) {
  out.append(ruleLine());
  out.appendLiteral("\n");
}

/// Writes the decoded text.
void write(ReplyText text, io::Writer& out) {
  json::writeDecodedString(text.raw, out);
}

/// Writes an integer in decimal.
void write(int64_t value, io::Writer& out) {
  out.appendInteger(value);
}

/// Writes `shorten(decoded text, n)` using scratch for the cut, so that a
/// long text is never decoded whole. scratch should have room for n + 8
/// bytes so that nothing is allocated while writing.
void writeShortened(ReplyText text, std::size_t n, std::string& scratch, io::Writer& out) {
  scratch.clear();
  json::appendDecodedPrefix(text.raw, n, scratch);
  // The prefix may run past n bytes, and that is how a longer text is recognised. With n = 16, a
  // 16-byte ID is printed whole, while a 17-byte one becomes its first 16 bytes and "...". The
  // count is in bytes, not characters.
  if (scratch.size() <= n) {
    out.append(scratch);
    return;
  }
  out.append(std::string_view(scratch).substr(0, n));
  out.appendLiteral("...");
}

/// The inline text of a DHT entry, or nothing for "<nil>".
std::optional<json::InlineValue> inlineValue(std::string_view body,
                                             std::optional<std::size_t> pos) {
  if (!pos) return std::nullopt;
  // Built in place inside the optional from the body and the position.
  return std::optional<json::InlineValue>(std::in_place, body, *pos);
}

void write(const std::optional<json::InlineValue>& value, io::Writer& out) {
  if (value) {
    value->write(out);
  } else {
    out.appendLiteral("<nil>");
  }
}

}  // namespace

void showStatus(std::string_view body, io::Writer& out) {
  const nodeapi::StatusReply s = nodeapi::readStatusReply(body);
  // The three DHT values and the uptime text are made before the first byte is written, so
  // whatever memory making them takes is claimed while the output is still empty.
  const std::optional<json::InlineValue> put = inlineValue(body, s.putCount);
  const std::optional<json::InlineValue> get = inlineValue(body, s.getCount);
  const std::optional<json::InlineValue> query = inlineValue(body, s.queryCount);
  const std::string uptime = formatUptime(s.uptime);
  out.appendLiteral("🪽 WYR Node Status\n");
  writeRule(out);
  out.appendLiteral("  状态:     ");
  write(s.status, out);
  out.appendLiteral("\n  运行时间: ");
  out.append(uptime);
  out.appendLiteral("\n  连接节点: ");
  write(s.peerCount, out);
  out.appendLiteral("\n  群组:     ");
  write(s.groupCount, out);
  out.appendLiteral("\n  DHT:      Put=");
  write(put, out);
  out.appendLiteral("  Get=");
  write(get, out);
  out.appendLiteral("  Query=");
  write(query, out);
  out.appendLiteral("\n");
  // The mail line is left out altogether when the reply has no mail statistics.
  if (s.mailStats) {
    out.appendLiteral("  邮箱:     总计=");
    write(s.mailStats->totalMessages, out);
    out.appendLiteral("  存储=");
    write(s.mailStats->storeCount, out);
    out.appendLiteral("  拉取=");
    write(s.mailStats->fetchCount, out);
    out.appendLiteral("\n");
  }
}

void showIdentity(std::string_view body, io::Writer& out) {
  const nodeapi::IdentityReply id = nodeapi::readIdentityReply(body);
  out.appendLiteral("🪽 WYR Node Identity\n");
  writeRule(out);
  out.appendLiteral("  DID:    ");
  write(id.did, out);
  out.appendLiteral("\n  PeerID: ");
  write(id.peerId, out);
  out.appendLiteral("\n  Name:   ");
  write(id.name, out);
  out.appendLiteral("\n");
  // Checked before the label is written, so that an empty list leaves no bare label behind.
  if (!hasItems(body, id.capabilities)) return;
  out.appendLiteral("  能力:   ");
  bool first = true;
  forEachText(body, id.capabilities, [&](ReplyText capability) {
    // The separator goes before every item but the first, so no look ahead is needed: two items
    // give "a, b".
    if (!first) out.appendLiteral(", ");
    first = false;
    write(capability, out);
  });
  out.appendLiteral("\n");
}

void showPeers(std::string_view body, io::Writer& out) {
  constexpr std::size_t kShown = 24;
  const nodeapi::PeersReply peers = nodeapi::readPeersReply(body);
  std::string cut;
  // One buffer of 24 + 8 bytes, reserved before any output, serves all rows; writeShortened clears
  // it each time.
  cut.reserve(kShown + 8);
  out.appendLiteral("🔗 Connected Peers (");
  write(peers.count, out);
  out.appendLiteral(")\n");
  writeRule(out);
  // This follows the reply's own count, as the heading does, whereas the rows below follow the
  // list of peers.
  if (peers.count == 0) out.appendLiteral("  (无连接)\n");
  int64_t number = 0;
  forEachText(body, peers.peers, [&](ReplyText peer) {
    out.appendLiteral("  [");
    // Incremented before writing, so the rows are numbered from 1.
    write(++number, out);
    out.appendLiteral("] ");
    writeShortened(peer, kShown, cut, out);
    out.appendLiteral("\n");
  });
}

void showGroups(std::string_view body, io::Writer& out) {
  constexpr std::size_t kShown = 16;
  const nodeapi::GroupList groups(body);
  std::string cut;
  cut.reserve(kShown + 8);
  out.appendLiteral("👥 Groups (");
  // Unlike the peers heading, this number is the size of the list itself. The cast selects the
  // integer overload of write.
  write(static_cast<int64_t>(groups.size()), out);
  out.appendLiteral(")\n");
  writeRule(out);
  if (groups.size() == 0) out.appendLiteral("  (无群组)\n");
  int64_t number = 0;
  groups.forEach([&](const GroupSummary& group) {
    out.appendLiteral("  [");
    write(++number, out);
    out.appendLiteral("] ");
    // The name is written in full; only the ID is shortened.
    write(group.name, out);
    out.appendLiteral(" (ID: ");
    writeShortened(group.groupId, kShown, cut, out);
    out.appendLiteral(", 成员: ");
    write(group.members, out);
    out.appendLiteral(")\n");
  });
}

}  // namespace viravi::commands
