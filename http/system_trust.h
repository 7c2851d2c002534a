// How the system's trusted roots are laid out on disk, for the choice of
// what the TLS engine reads when no variable names the trusted roots.
#pragma once

#include <string_view>

namespace viravi::http {

/// Whether `name` is a certificate's name in a hashed directory: eight
/// lowercase hexadecimal digits of the subject's hash, a dot and a sequence
/// number ("5ad8a5d6.0"), as `openssl rehash` and update-ca-certificates
/// write them. Revocation lists ("5ad8a5d6.r0") are not certificates.
bool isHashedCertificateName(std::string_view name);

/// Whether `directory` holds at least one certificate under its hashed name,
/// so that OpenSSL can look issuers up in it by subject; false when it holds
/// none or cannot be read. Stops at the first such name.
bool hasHashedCertificates(const char* directory);

}  // namespace viravi::http
