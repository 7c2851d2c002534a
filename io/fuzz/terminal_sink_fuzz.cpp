// libFuzzer target: text written to a terminal through the writer. Written
// in pieces of any size (cut where the input says), one character or a run
// at a time, through a writer whose small buffer drains at every few bytes
// and with flushes in between, the terminal gets what the filter makes of
// the whole text at once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/string_writer.h"
#include "io/terminal_sink.h"
#include "io/writer.h"
#include "terminal/terminal_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string whole = viravi::terminal::terminalText(input);

  viravi::io::StringSink terminal;
  viravi::io::TerminalSink filter(terminal);
  viravi::io::Writer out(filter, 8);
  for (std::size_t at = 0; at < size;) {
    const std::size_t length = std::min<std::size_t>(size - at, data[at] % 5);
    const std::string_view piece = input.substr(at, length == 0 ? 1 : length);
    if (piece.size() == 1) {
      out.put(piece[0]);
    } else {
      out.append(piece);
    }
    if (data[at] % 7 == 0) out.flush();
    at += piece.size();
  }
  out.finish();
  if (terminal.text() != whole) {
    std::fprintf(stderr, "terminal_sink_fuzz: through the writer, the text is shown otherwise\n");
    std::abort();
  }
  return 0;
}
