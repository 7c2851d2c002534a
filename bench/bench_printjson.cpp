// Shows one reply body the way viravi does: reads the file named by the
// first argument whole, as the client holds a reply body, and runs printJSON
// on it into the file named by the second argument (standard output when
// absent). The benchmark script times this program as a whole.
#include <fstream>
#include <iostream>
#include <string>

#include "json.h"

namespace {

bool readWhole(const char* path, std::string& body) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  body.resize(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  return static_cast<bool>(in.read(body.data(), static_cast<std::streamsize>(body.size())));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: bench_printjson BODY_FILE [OUTPUT_FILE]\n";
    return 2;
  }
  std::string body;
  if (!readWhole(argv[1], body)) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ios::sync_with_stdio(false);
  if (argc == 3) {
    std::ofstream out(argv[2], std::ios::binary);
    viravi::printJSON(body, out);
    return out ? 0 : 1;
  }
  viravi::printJSON(body, std::cout);
  std::cout.flush();
  return 0;
}
