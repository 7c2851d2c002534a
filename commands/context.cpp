/*
 * Makes the factory that turns a parsed command line into a node client; it owns the environment
 * look-up but borrows the hop.
 */
#include "commands/context.h"

#include <utility>

namespace viravi::commands {

ClientFactory nodeClientFactory(http::Hop& hop, http::EnvLookup environment) {
  return [&hop, environment = std::move(environment)](const cli::Values& parsed) {
    return nodeapi::NodeClient(parsed.text(kNodeOption), hop, environment);
  };
}

}  // namespace viravi::commands
