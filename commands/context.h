// What every handler of the program's commands works with: the client of the
// node that this run's --node names, and the two output streams. The client
// is built once per run by a factory the program chooses (over the libcurl
// engine and the process environment) and a test chooses too (over a
// scripted hop), so no handler knows how a request travels or reads --node.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "cli/command.h"
#include "cli/values.h"
#include "http/hop.h"
#include "http/proxy_selection.h"
#include "io/writer.h"
#include "nodeapi/node_client.h"

namespace viravi::commands {

struct Context {
  nodeapi::NodeClient client;
  io::Writer& out;
  io::Writer& err;
};

/// Builds the node client of one run from the values its command line gave.
using ClientFactory = std::function<nodeapi::NodeClient(const cli::Values& parsed)>;

/// The factory of a whole tree, held once: each handler and completer that
/// sends a request shares it instead of a copy for each leaf declared.
using SharedClientFactory = std::shared_ptr<const ClientFactory>;

/// The root's option that names the node: the root declares it, and
/// nodeClientFactory is the one reader of its value.
inline constexpr cli::StaticText kNodeOption = "node";

/// The factory of clients of the node that the line's --node names (its
/// default when not given), each sending every hop through `hop`, which must
/// outlive them, and reading proxies and trusted roots through `environment`.
ClientFactory nodeClientFactory(http::Hop& hop, http::EnvLookup environment);

}  // namespace viravi::commands
