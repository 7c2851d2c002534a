/*
 * A directory counts as hashed as soon as one entry passes the name check; entries are judged by
 * name alone and their contents are not opened.
 */
#include "http/system_trust.h"

#include <dirent.h>

#include <memory>

namespace viravi::http {

bool isHashedCertificateName(std::string_view name) {
  constexpr std::size_t kHashDigits = 8;
  // The length test comes first, keeping the index in range and requiring a digit after the dot:
  // "5ad8a5d6." has only 9 characters.
  if (name.size() < kHashDigits + 2 || name[kHashDigits] != '.') return false;
  for (std::size_t i = 0; i < kHashDigits; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  for (std::size_t i = kHashDigits + 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

bool hasHashedCertificates(const char* directory) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(directory), closedir);
  if (!listing) return false;
  while (const dirent* entry = readdir(listing.get())) {
    if (isHashedCertificateName(entry->d_name)) return true;
  }
  return false;
}

}  // namespace viravi::http
