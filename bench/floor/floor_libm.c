/* The C program that does nothing, with libm loaded and called once: the
 * floor of a program that needs libm, as std::to_chars of a double does. */
#include <math.h>

int main(int argc, char** argv) {
  (void)argv;
  volatile double x = argc;
  return exp(x) > 1e300;
}
