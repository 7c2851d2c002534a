// What keeping the digits of plain integers costs printJson: writes a
// million integer literals the way printJson does now (their digits copied)
// and the way it did before (read into a double, shortest digits written),
// and prints the time per number of each. Both run on the same literals;
// the figures show the copy is no slower than the conversion it replaced.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "json/json_number.h"

namespace {

constexpr int kRounds = 5;

std::vector<std::string> makeLiterals() {
  std::mt19937_64 random(20240601);
  std::vector<std::string> literals;
  for (int i = 0; i < 1'000'000; ++i) {
    // Small counters, timestamps and identifiers beyond 2^53, mixed.
    const uint64_t value = i % 3 == 0   ? random() % 1000
                           : i % 3 == 1 ? 1712345678901 + random() % 1000000
                                        : 9007199254740993 + random() % 1000000;
    literals.push_back((i % 5 == 0 ? "-" : "") + std::to_string(value));
  }
  return literals;
}

template <class Write>
double bestNanosPerNumber(const std::vector<std::string>& literals, Write write) {
  std::string out(literals.size() * viravi::json::kMaxNumberBytes, '\0');
  double best = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    char* at = out.data();
    for (const std::string& literal : literals) at = write(literal, at);
    const auto stop = std::chrono::steady_clock::now();
    if (at == out.data()) std::cerr << "nothing written\n";  // keeps the loop observable
    best = std::min(best, std::chrono::duration<double, std::nano>(stop - start).count());
  }
  return best / static_cast<double>(literals.size());
}

}  // namespace

int main() {
  const std::vector<std::string> literals = makeLiterals();
  const double digits = bestNanosPerNumber(literals, [](const std::string& literal, char* at) {
    std::memcpy(at, literal.data(), literal.size());
    return at + literal.size();
  });
  const double viaDouble = bestNanosPerNumber(literals, [](const std::string& literal, char* at) {
    return viravi::json::writeJsonNumber(*viravi::json::readNumber(literal), at);
  });
  std::cout << "integer literals, ns per number: digits kept " << digits << ", via double "
            << viaDouble << "\n";
  return 0;
}
