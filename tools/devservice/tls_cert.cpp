#include "devservice/tls_cert.hpp"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <string>

#include "base/format.hpp"

namespace korvane::devservice {
namespace {

using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyDeleter>;

PKeyPtr newKey() { return PKeyPtr(EVP_EC_gen("P-256")); }

bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

X509Ptr newCert(EVP_PKEY* key, const char* commonName, long serial) {
  X509Ptr cert(X509_new());
  if (!cert) return nullptr;
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                             -1, 0);
  return cert;
}

}  // namespace

base::Result<ServerIdentity> GenerateServerIdentity(const std::filesystem::path& caFile) {
  PKeyPtr caKey = newKey();
  PKeyPtr serverKey = newKey();
  if (!caKey || !serverKey) return base::Fail("generate key failed");

  // Distinct serials per run keep clients from confusing two runs' CAs.
  long serial = static_cast<long>(std::time(nullptr));
  X509Ptr ca = newCert(caKey.get(), "Korvane Development CA", serial);
  if (!ca) return base::Fail("create CA certificate failed");
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  if (!addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0) {
    return base::Fail("sign CA certificate failed");
  }

  X509Ptr cert = newCert(serverKey.get(), "127.0.0.1", serial + 1);
  if (!cert) return base::Fail("create server certificate failed");
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
  if (!addExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !addExtension(cert.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") ||
      !addExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
      !addExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
      X509_sign(cert.get(), caKey.get(), EVP_sha256()) == 0) {
    return base::Fail("sign server certificate failed");
  }

  std::error_code ec;
  std::filesystem::create_directories(caFile.parent_path(), ec);
  FILE* f = std::fopen(caFile.c_str(), "w");
  if (f == nullptr) return base::Fail(base::Fmt("write CA file %s failed", caFile.string()));
  bool written = PEM_write_X509(f, ca.get()) == 1;
  written = std::fclose(f) == 0 && written;
  if (!written) return base::Fail(base::Fmt("write CA file %s failed", caFile.string()));

  return ServerIdentity{std::move(cert), std::move(serverKey)};
}

}  // namespace korvane::devservice
