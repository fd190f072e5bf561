// A throwaway certificate authority and a loopback server certificate it
// signs, so that HTTPS clients can trust the service through one CA file.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>

#include "base/error.hpp"

namespace korvane::devservice {

struct X509Deleter {
  void operator()(X509* x) const { X509_free(x); }
};
struct PKeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

struct ServerIdentity {
  std::unique_ptr<X509, X509Deleter> Cert;
  std::unique_ptr<EVP_PKEY, PKeyDeleter> Key;
};

// Generates a CA, writes its certificate to caFile (PEM) and returns a
// certificate for 127.0.0.1 and localhost signed by it.
base::Result<ServerIdentity> GenerateServerIdentity(const std::filesystem::path& caFile);

}  // namespace korvane::devservice
