// A C++ program linked the way viravi is (libstdc++ and libgcc linked in),
// that formats a double with std::to_chars and writes through a buffer of
// its own, never through iostreams: the floor a C++ program can reach.
#include <unistd.h>

#include <charconv>
#include <cstddef>

int main(int argc, char**) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, argc / 3.0).ptr;
  // Nothing is written on an ordinary run: only the start-up is timed.
  if (argc > 100)
    return static_cast<int>(write(STDOUT_FILENO, buffer, static_cast<std::size_t>(end - buffer)));
  return 0;
}
