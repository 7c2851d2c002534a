// floor_cxx with iostreams: the same program once it includes <iostream>
// and writes through std::cout, which initialises the standard streams and
// the classic locale's facets at start-up, before a byte is written.
#include <charconv>
#include <iostream>

int main(int argc, char**) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, argc / 3.0).ptr;
  if (argc > 100) std::cout.write(buffer, end - buffer);
  return 0;
}
