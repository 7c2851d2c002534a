// The layouts of the four commands that show a reply in a form of their own
// (status, identity show, peer list, group list), written straight from the
// reply body as nodeapi/records.h reads it. Each takes what it needs beyond the body
// before it writes its first byte, so memory cannot run out halfway through
// a layout.
#pragma once

#include <string_view>

#include "io/writer.h"

namespace viravi::commands {

void showStatus(std::string_view body, io::Writer& out);
void showIdentity(std::string_view body, io::Writer& out);
void showPeers(std::string_view body, io::Writer& out);
void showGroups(std::string_view body, io::Writer& out);

}  // namespace viravi::commands
