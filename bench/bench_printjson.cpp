// Shows one reply body the way viravi does: reads the file named by the
// first argument whole, as the client holds a reply body, and runs printJson
// on it into the file named by the second argument (standard output when
// absent). The benchmark script times this program as a whole.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <string_view>

#include "io/descriptor_sink.h"
#include "io/writer.h"
#include "json/json.h"

namespace {

// The body goes into memory not yet written to, so loading it costs one
// copy from the file, as receiving it does in the client.
struct Body {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
};

bool readWhole(const char* path, Body& body) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  body.size = static_cast<std::size_t>(in.tellg());
  body.bytes = std::make_unique_for_overwrite<char[]>(body.size);
  in.seekg(0);
  return static_cast<bool>(in.read(body.bytes.get(), static_cast<std::streamsize>(body.size)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: bench_printjson BODY_FILE [OUTPUT_FILE]\n";
    return 2;
  }
  Body body;
  if (!readWhole(argv[1], body)) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  // The writer and its buffer are those a run of viravi writes with.
  const int fd = argc == 3 ? open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644) : STDOUT_FILENO;
  if (fd < 0) {
    std::cerr << "cannot open " << argv[2] << "\n";
    return 1;
  }
  viravi::io::DescriptorSink sink(fd, viravi::io::BrokenPipe::IsAnError);
  viravi::io::Writer out(sink, 64 * 1024);
  viravi::json::printJson(std::string_view(body.bytes.get(), body.size), out);
  const bool written = out.finish();
  if (argc == 3 && close(fd) != 0) return 1;
  return written ? 0 : 1;
}
