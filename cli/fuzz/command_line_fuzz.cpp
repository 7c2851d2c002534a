// libFuzzer target: any command line (arguments separated by NUL bytes) run
// against the test tree ends in status 0 or 1 without crashing, and a failed
// run writes nothing to standard output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (size > 0) args.push_back(current);
  cli::testing::TestTree tree;
  const cli::testing::Outcome o = tree.run(args);
  if (o.status != 0 && o.status != 1) std::abort();
  if (o.status == 1 && !o.out.empty()) std::abort();
  return 0;
}
