/*
 * Yields the body of a response as one string, inflating it in memory with zlib when the header
 * asks for that. readResponseBody checks for a null response, then a stored read error, then the
 * encoding, and only then hands Body to gunzip.
 */
#include "api/body.hpp"

#include <zlib.h>

#include <cctype>

#include "base/format.hpp"

namespace korvane::api {
namespace {

bool isGzip(std::string value) {
  std::size_t b = 0, e = value.size();
  while (b < e && std::isspace(static_cast<unsigned char>(value[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(value[e - 1]))) --e;
  value = value.substr(b, e - b);
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value == "gzip";
}

// Decodes one or more gzip members. A failure before the first header is
// complete is an open failure, later ones are read failures.
base::Result<std::string> gunzip(const std::string& data) {
  if (data.size() < 10) {
    return base::Fail(base::Errorf("open gzip response: %w", base::Error("unexpected EOF")));
  }
  z_stream zs{};
  gz_header header{};
  inflateInit2(&zs, 15 + 16);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  inflateGetHeader(&zs, &header);
  bool firstHeader = true;
  std::string out;
  char buf[16384];
  int rc = Z_OK;
  while (true) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    // header.done turns 1 once the first header is read, and firstHeader never goes back to true,
    // so a bad second member counts as a read failure.
    if (header.done == 1) firstHeader = false;
    out.append(buf, sizeof buf - zs.avail_out);
    // Checked after each chunk and over all members together, so out passes the limit by at most
    // one buffer before the loop gives up.
    if (out.size() > kMaxResponseBody) {
      inflateEnd(&zs);
      return base::Fail(base::Errorf("read response body: %w", base::Error("response too large")));
    }
    if (rc == Z_STREAM_END) {
      if (zs.avail_in == 0) break;
      inflateReset(&zs);  // another member follows
      continue;
    }
    // A full buffer with no input left may still have output pending inside zlib, so the loop goes
    // round again; spare room with no input means the data was cut short.
    if (rc != Z_OK || (zs.avail_in == 0 && zs.avail_out != 0)) break;
  }
  std::string why = zs.msg != nullptr ? zs.msg : (rc == Z_STREAM_END ? "" : "unexpected EOF");
  inflateEnd(&zs);
  if (rc == Z_STREAM_END) return out;
  if (firstHeader) return base::Fail(base::Errorf("open gzip response: %w", base::Error("gzip: " + why)));
  return base::Fail(base::Errorf("read response body: %w", base::Error("gzip: " + why)));
}

}  // namespace

base::Result<std::string> readResponseBody(const Response* response) {
  if (response == nullptr) return base::Fail("empty response body");
  if (response->BodyErr) return base::Fail(base::Errorf("read response body: %w", *response->BodyErr));
  if (isGzip(response->Get("Content-Encoding"))) return gunzip(response->Body);
  return response->Body;
}

}  // namespace korvane::api
